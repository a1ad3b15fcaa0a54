// Prints how many users the current account set holds, as the platform's
// JSON answer. The connection comes from the user's settings (see
// `tallygate config`).
#include <iostream>
#include <string>

#include <tallygate/CSync.h>
#include <tallygate/Error.h>

int main() {
    try {
        tallygate::CSync sync;
        tallygate::Json answer;
        std::string error;
        if (!sync.GetData("select count(*) as users from t_user", &answer, &error)) {
            std::cerr << "count_users: " << error << '\n';
            return 1;
        }
        std::cout << answer.dump() << '\n';
        return 0;
    } catch (const tallygate::Error& e) {
        std::cerr << "count_users: " << e.what() << '\n';
        return 1;
    }
}
