/*
 * Points the test's settings store at a simulator process before each test, and drives that
 * simulator through its control paths, turning any refusal into an exception that fails the test.
 */
#include "SimStoreTest.h"

#include <stdexcept>

#include "RoutingService.h"
#include "Settings.h"

namespace tallygate::test {

namespace {

void Control(const tallysim::test::SimProcess& sim, const std::string& path, const std::string& body) {
    const auto answer = sim.Post(path, body);
    // A missing answer and any status other than 200 both throw, and the message names the path
    // and the body that were sent.
    if (!answer || answer->status != 200) throw std::runtime_error("tallysim refused " + path + ": " + body);
}

}  // namespace

SimStoreTest::SimStoreTest() {
    WriteSetting("APISvrIP", "127.0.0.1");
    WriteSetting("APISvrPort", Port());
    // The API server address and the routing service both name this same simulator.
    WriteSetting(kRoutingServiceKey, sim_.BaseUrl());
}

void SimStoreTest::Fault(const std::string& document) { Control(sim_, "/_sim/fault", document); }

void SimStoreTest::ExpectDataReachable(CSync& sync) {
    Json rows;
    std::string error;
    ASSERT_TRUE(sync.GetData("select count(*) as n from t_user", &rows, &error)) << error;
    EXPECT_TRUE(rows.is_array()) << rows.dump();
}

void SimStoreTest::ResetFaults() { Control(sim_, "/_sim/reset", ""); }

}  // namespace tallygate::test
