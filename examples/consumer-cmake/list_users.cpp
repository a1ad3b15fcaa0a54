// Lists the users of the current account set, one "number name" line each.
// The connection comes from the user's settings (see `tallygate config`).
#include <iostream>
#include <string>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>

int main() {
    try {
        tallygate::CSync sync;
        tallygate::Json users;
        std::string error;
        if (!sync.GetData("select FNumber, FName from t_user order by FNumber", &users, &error)) {
            std::cerr << "list_users: " << error << '\n';
            return 1;
        }
        for (const auto& user : users) {
            std::cout << user["FNumber"].get<std::string>() << ' ' << user["FName"].get<std::string>() << '\n';
        }
        return 0;
    } catch (const tallygate::Error& e) {
        std::cerr << "list_users: " << e.what() << '\n';
        return 1;
    }
}
