// Pushes the rows of a query on a local SQLite database over the wide-area
// channel, without a screen: the product (server) is chosen through the
// routing service, as the channel dialog's product list would.
//
//   wide_area_push PRODUCT DATABASE SELECT ACTION
//
// The account (eid, client_id, client_secret, auth_token), the account set
// (AccountDB) and the routing service (RoutingServiceUrl) come from the
// user's settings (see `tallygate config`).
#include <iostream>
#include <string>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>
#include <tallygate/Routing.h>
#include <tallygate/Settings.h>
#include <tallygate/SqliteRecordSource.h>

int main(int argc, char** argv) {
    if (argc != 5) {
        std::cerr << "usage: wide_area_push PRODUCT DATABASE SELECT ACTION\n";
        return 2;
    }
    try {
        tallygate::CSync sync;
        tallygate::WriteWorkingSetting(tallygate::keys::Channel, "2");
        std::string error;
        if (!tallygate::ChooseProduct(argv[1], &error)) {
            std::cerr << "wide_area_push: " << error << '\n';
            return 1;
        }
        sync.ResetParas();
        auto body = sync.UrlParas()->CustData->Data;
        body->Action = argv[4];
        tallygate::SqliteRecordSource source(argv[2], argv[3]);
        body->Recordset->LoadRs(source);

        tallygate::Json answer;
        if (!sync.SendCustData(sync.UrlParas()->CustData->toString(), &answer, &error)) {
            std::cerr << "wide_area_push (" << tallygate::KindName(sync.LastError().kind) << "): " << error << '\n';
            return 1;
        }
        std::cout << answer.dump(2) << '\n';
        return 0;
    } catch (const tallygate::Error& e) {
        std::cerr << "wide_area_push: " << e.what() << '\n';
        return 1;
    }
}
