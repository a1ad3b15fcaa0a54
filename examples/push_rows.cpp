// Pushes the rows of a query on a local SQLite database into the platform's
// current account set, then prints the platform's answer.
//
//   push_rows DATABASE SELECT ACTION
//
// The connection comes from the user's settings (see `tallygate config`).
#include <iostream>
#include <string>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>
#include <tallygate/SqliteRecordSource.h>

int main(int argc, char** argv) {
    if (argc != 4) {
        std::cerr << "usage: push_rows DATABASE SELECT ACTION\n";
        return 2;
    }
    try {
        tallygate::CSync sync;
        sync.ResetParas();
        auto body = sync.UrlParas()->CustData->Data;
        body->Action = argv[3];
        tallygate::SqliteRecordSource source(argv[1], argv[2]);
        body->Recordset->LoadRs(source);

        tallygate::Json answer;
        std::string error;
        if (!sync.SendCustData(sync.UrlParas()->CustData->toString(), &answer, &error)) {
            std::cerr << "push_rows: " << error << '\n';
            return 1;
        }
        std::cout << answer.dump(2) << '\n';
        return 0;
    } catch (const tallygate::Error& e) {
        std::cerr << "push_rows: " << e.what() << '\n';
        return 1;
    }
}
