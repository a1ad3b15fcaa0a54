// Pushes the rows of a query on a local SQLite database into the platform's
// current account set, then prints the platform's answer.
//
//   push_rows [--product NAME] DATABASE SELECT ACTION
//
// The connection comes from the user's settings (see `tallygate config`).
// With --product the push goes over the wide-area channel, to the product
// of that name, chosen through the routing service without a screen.
#include <iostream>
#include <string>
#include <string_view>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>
#include <tallygate/Routing.h>
#include <tallygate/Settings.h>
#include <tallygate/SqliteRecordSource.h>

int main(int argc, char** argv) {
    const bool wideArea = argc > 2 && std::string_view(argv[1]) == "--product";
    char** args = wideArea ? argv + 3 : argv + 1;
    if (argc - (args - argv) != 3) {
        std::cerr << "usage: push_rows [--product NAME] DATABASE SELECT ACTION\n";
        return 2;
    }
    try {
        tallygate::CSync sync;
        std::string error;
        if (wideArea) {
            tallygate::WriteWorkingSetting(tallygate::keys::Channel, "2");
            if (!tallygate::ChooseProduct(argv[2], &error)) {
                std::cerr << "push_rows: " << error << '\n';
                return 1;
            }
        }
        sync.ResetParas();
        auto body = sync.UrlParas()->CustData->Data;
        body->Action = args[2];
        tallygate::SqliteRecordSource source(args[0], args[1]);
        body->Recordset->LoadRs(source);

        tallygate::Json answer;
        if (!sync.SendCustData(sync.UrlParas()->CustData->toString(), &answer, &error)) {
            // The kind tells a failure worth retrying from one to fix first.
            std::cerr << "push_rows (" << tallygate::KindName(sync.LastError().kind) << "): " << error << '\n';
            return 1;
        }
        std::cout << answer.dump(2) << '\n';
        return 0;
    } catch (const tallygate::Error& e) {
        std::cerr << "push_rows: " << e.what() << '\n';
        return 1;
    }
}
