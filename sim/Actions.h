#pragma once
// What the platform does with one custdata document: the "Data"."Action"
// decides, "AccountDB" names the account set.
#include <atomic>
#include <stdexcept>
#include <string>
#include <vector>

#include <tallygate/Json.h>

#include "AccountSets.h"
#include "SqlQuery.h"

namespace tallysim {

class ActionError : public std::runtime_error {
public:
    using std::runtime_error::runtime_error;
};

struct ActionContext {
    const AccountSets& sets;
    // FDBName of every account set this caller may reach.
    std::vector<std::string> reachable;
    const QueryLimits& limits;
    // Turns true when the simulator stops; running queries end then.
    const std::atomic<bool>& stopping;
};

// "Data"."Action" of the document, empty when there is none.
std::string ActionName(const tallygate::Json& custdata);

// The payload of the action as JSON text. Throws ActionError, or SqlError
// with the database's message.
std::string RunAction(const tallygate::Json& custdata, const ActionContext& context);

}  // namespace tallysim
