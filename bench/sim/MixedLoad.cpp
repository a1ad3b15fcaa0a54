/*
 * Runs many simulated office clients against the simulator's local router and tallies what they
 * were told. Each Client runs in its own thread, sends calls of random kinds on a fresh connection
 * each time, and keeps its own LoadFigures, so no figures are shared while the load runs. The
 * constructor first pushes one row into each account set and keeps those figures. Run starts the
 * clients, runs the caller's function, joins the threads, and merges the warm-up figures with
 * every client's. StoredPushes and Reconcile then compare the rows in the account set files with
 * the acknowledgements.
 */
#include "MixedLoad.h"

#include <algorithm>
#include <optional>
#include <random>
#include <thread>

#include <Sqlite.h>
#include <tallygate/Json.h>

namespace tallysim::bench {

namespace {

using tallygate::Json;

// This name is the Action of every push and the table that the count query and StoredPushes read.
constexpr const char* kTable = "StressPush";
constexpr const char* kAccountSets[] = {"RURIRA_Verova", "RURIRA_Stock"};
constexpr auto kLongestPause = std::chrono::milliseconds(200);
// The client kit gives an answer this long before it calls the call failed.
constexpr auto kAnswerTimeout = std::chrono::seconds(30);

std::string LocalBody(const Json& custdata) {
    return "Method=qor.APP004088.acctplatform.AcctController.DealAcctPlatForm&CustData=" + custdata.dump();
}

// Both the GetData queries and the pushes use this shape; a push carries its rows in Recordset and
// an empty Sql.
Json Custdata(const std::string& action, const std::string& accountDB, const std::string& sql, Json rows) {
    return {{"AccountDB", accountDB}, {"Data", {{"Action", action}, {"Sql", sql}, {"Recordset", std::move(rows)}}}};
}

// The payload of an answered call, or nothing with the reason it failed.
std::optional<Json> PayloadOf(const httplib::Result& result, std::string& reason) {
    if (!result) {
        reason = "no answer: " + httplib::to_string(result.error());
        return std::nullopt;
    }
    if (result->status != 200) {
        reason = "HTTP status " + std::to_string(result->status);
        return std::nullopt;
    }
    // Parsing without exceptions turns a malformed body into a refusal reason rather than a throw;
    // the reason keeps at most 200 characters of the body.
    const Json outer = Json::parse(result->body, nullptr, false);
    if (outer.is_discarded() || outer.value("Result", 0) != 200 || !outer.contains("DataJson")) {
        reason = "refused: " + result->body.substr(0, 200);
        return std::nullopt;
    }
    const Json inner = Json::parse(outer["DataJson"].get<std::string>(), nullptr, false);
    if (inner.is_discarded() || inner.value("Result", 0) != 200) {
        // With no ErrMsg, the whole inner text becomes the reason.
        reason = "failed: " + inner.value("ErrMsg", outer["DataJson"].get<std::string>());
        return std::nullopt;
    }
    return Json::parse(inner["Data"].get<std::string>());
}

class Client {
public:
    // Seeding with the index gives each client the same sequence of kinds, pauses and row counts
    // on every run.
    Client(const tallysim::test::SimProcess& sim, int index) : sim_(sim), index_(index), random_(index) {}

    // One call of a random kind: a push, a query or the account list.
    void CallOnce(const std::atomic<bool>& halt) {
        const std::string accountDB = kAccountSets[random_() % 2];
        // Out of 0–9, kinds 0–3 push (40 %), 4–6 count the push table (30 %), 7–8 read t_user (20
        // %) and 9 lists the account sets (10 %).
        const unsigned kind = random_() % 10;
        std::string pushId;
        int rows = 0;
        Json custdata;
        if (kind < 4) {
            // The ids are unique across clients: client 3's fifth push is "c3-4", with 1 to 4
            // rows.
            pushId = "c" + std::to_string(index_) + "-" + std::to_string(pushes_++);
            rows = 1 + static_cast<int>(random_() % 4);
            custdata = Custdata(kTable, accountDB, "", PushRows(pushId, rows));
        } else if (kind < 7) {
            custdata = Custdata("GetData", accountDB, std::string("select count(*) as n from ") + kTable, Json::array());
        } else if (kind < 9) {
            custdata = Custdata("GetData", accountDB, "select * from t_user", Json::array());
        } else {
            custdata = Custdata("GetAcctList", "", "", Json::array());
        }
        Call(custdata, pushId, rows, halt);
    }

    void Pause() {
        // The pause is 0 to 200 ms inclusive, because the modulus is 201.
        std::this_thread::sleep_for(std::chrono::milliseconds(random_() % (kLongestPause.count() + 1)));
    }

    // Sends custdata and books the outcome; a push's id is booked as
    // acknowledged when the answer says all its rows were stored.
    void Call(const Json& custdata, const std::string& pushId, int rows, const std::atomic<bool>& halt) {
        const auto start = Clock::now();
        // A new client for each call means a new connection for each call.
        httplib::Client client("127.0.0.1", sim_.port());
        client.set_read_timeout(kAnswerTimeout);
        const httplib::Result result =
            client.Post("/Webapi/Router", LocalBody(custdata), "application/x-www-form-urlencoded;charset=UTF-8");
        const double ms = std::chrono::duration<double, std::milli>(Clock::now() - start).count();
        std::string reason;
        const std::optional<Json> payload = PayloadOf(result, reason);
        // The acknowledgement is booked before the halt check, so pushes answered during a stop
        // still count when the stores are reconciled.
        if (payload && !pushId.empty() && payload->value("Rows", 0) == rows) figures_.acknowledged[pushId] = rows;
        // Calls cut short by a stop the run itself ordered are no errors.
        if (halt) return;
        ++figures_.calls;
        if (payload) {
            figures_.latencyMs.push_back(ms);
        } else {
            ++figures_.errors;
            ++figures_.reasons[reason];
        }
    }

    const LoadFigures& figures() const { return figures_; }

private:
    static Json PushRows(const std::string& pushId, int count) {
        Json rows = Json::array();
        for (int i = 0; i < count; ++i) rows.push_back({{"FPush", pushId}, {"FRow", i}, {"FName", "压力测试"}});
        return rows;
    }

    const tallysim::test::SimProcess& sim_;
    int index_;
    std::minstd_rand random_;
    int pushes_ = 0;
    LoadFigures figures_;
};

void Merge(LoadFigures& into, const LoadFigures& from) {
    into.calls += from.calls;
    into.errors += from.errors;
    for (const auto& [reason, count] : from.reasons) into.reasons[reason] += count;
    into.latencyMs.insert(into.latencyMs.end(), from.latencyMs.begin(), from.latencyMs.end());
    // Each push id comes from one client or from the warm-up, so no key is lost when the maps are
    // merged.
    into.acknowledged.insert(from.acknowledged.begin(), from.acknowledged.end());
}

}  // namespace

MixedLoad::MixedLoad(const tallysim::test::SimProcess& sim, int clients) : sim_(sim), clients_(clients) {
    // The flag is never set, so every warm-up call is booked as a call, an error or both.
    const std::atomic<bool> running{false};
    Client setUp(sim, -1);
    for (const char* accountDB : kAccountSets) {
        const std::string pushId = std::string("warm-up-") + accountDB;
        setUp.Call(Custdata(kTable, accountDB, "", Json::array({{{"FPush", pushId}, {"FRow", 0}}})), pushId, 1,
                   running);
    }
    warmUp_ = setUp.figures();
}

LoadFigures MixedLoad::Run(Clock::duration length, std::atomic<bool>& halt, const std::function<void()>& during) {
    std::vector<Client> clients;
    clients.reserve(static_cast<std::size_t>(clients_));
    // All clients are created before any thread takes a reference, and the vector is not resized
    // afterwards.
    for (int i = 0; i < clients_; ++i) clients.emplace_back(sim_, i);
    const auto end = Clock::now() + length;
    std::vector<std::thread> threads;
    for (Client& client : clients) {
        threads.emplace_back([&client, &halt, end] {
            // Every call waits for a pause first and checks halt and the end time, but a call
            // already in flight always runs to completion.
            for (client.Pause(); !halt && Clock::now() < end; client.Pause()) client.CallOnce(halt);
        });
    }
    // during runs on this thread while the clients run; the join then waits for each client to
    // leave its loop.
    during();
    for (std::thread& thread : threads) thread.join();
    LoadFigures all = warmUp_;
    for (const Client& client : clients) Merge(all, client.figures());
    return all;
}

std::map<std::string, int> StoredPushes(const std::filesystem::path& dataDir) {
    std::map<std::string, int> stored;
    for (const auto& entry : std::filesystem::directory_iterator(dataDir)) {
        if (entry.path().extension() != ".db") continue;
        tallygate::Database db(entry.path(), SQLITE_OPEN_READWRITE);
        tallygate::Statement rows =
            db.Prepare(std::string("select FPush, count(*) from ") + tallygate::QuoteIdentifier(kTable) + " group by FPush");
        while (rows.Step()) stored[rows.ColumnText(0)] += static_cast<int>(rows.ColumnInt64(1));
    }
    return stored;
}

Reconciliation Reconcile(const std::map<std::string, int>& acknowledged, const std::map<std::string, int>& stored) {
    Reconciliation result;
    for (const auto& [push, rows] : acknowledged) {
        result.rowsAcknowledged += rows;
        const auto found = stored.find(push);
        // A push is counted missing when it is absent or when it has a different number of rows.
        if (found == stored.end() || found->second != rows) ++result.acknowledgedMissing;
    }
    for (const auto& [push, rows] : stored) {
        result.rowsStored += rows;
        // Stored rows whose id was never acknowledged count against the run.
        if (!acknowledged.count(push)) ++result.unacknowledgedCommitted;
    }
    return result;
}

double Percentile(std::vector<double> values, double fraction) {
    if (values.empty()) return 0;
    std::sort(values.begin(), values.end());
    // The nearest rank is rounded: with 200 values and 0.99, 0.99·199 + 0.5 = 197.51, giving index
    // 197; 1.0 gives the maximum.
    const auto index = static_cast<std::size_t>(fraction * static_cast<double>(values.size() - 1) + 0.5);
    return values[std::min(index, values.size() - 1)];
}

}  // namespace tallysim::bench
