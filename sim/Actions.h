#pragma once
// What the platform does with one custdata document: the "Data"."Action"
// decides, "AccountDB" names the account set.
#include <atomic>
#include <memory>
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

struct ActionResult {
    std::string payload;  // JSON text
    // A push's rows, written but not committed: the caller commits them
    // once the answer can reach the client, or drops the turn to roll them
    // back. Empty for every other action.
    std::shared_ptr<AccountWriter::Turn> uncommitted;
};

// "Data"."Action" of the document, empty when there is none.
std::string ActionName(const tallygate::Json& custdata);

// Throws ActionError, or SqlError with the database's message.
ActionResult RunAction(const tallygate::Json& custdata, const ActionContext& context);

}  // namespace tallysim
