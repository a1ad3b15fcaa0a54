// Custdata nested far deeper than any document of the platform is refused
// as not JSON, and the simulator goes on answering.
#include <string>

#include <gtest/gtest.h>
#include <httplib.h>

#include "SimFixture.h"

namespace tallysim::test {
namespace {

TEST_F(SimTest, DeeplyNestedCustdataIsRefusedAndTheSimulatorGoesOn) {
    const std::string deep = std::string(70000, '[') + std::string(70000, ']');
    httplib::Client client("127.0.0.1", sim_.port());
    for (const std::string& custdata : {deep, R"({"AccountDB":"RURIRA_Verova","Data":{"Action":"GetAcctList","Sql":)" +
                                                  deep + R"(,"Recordset":)" + deep + "}}"}) {
        // As plain text the body reaches the router whatever its size.
        const Json refused = ParsedBody(
            client.Post("/Webapi/Router", std::string("Method=") + kMethodName + "&CustData=" + custdata, "text/plain"));
        EXPECT_EQ(refused["Result"], 400);
        EXPECT_NE(refused["ErrMsg"].get<std::string>().find("not a JSON object"), std::string::npos);
    }
    EXPECT_TRUE(client.Post("/_sim/fault", deep, "application/json"));
    EXPECT_EQ(InnerOf(CallLocal(sim_, Custdata("GetAcctList", "")))["Result"], 200);
}

}  // namespace
}  // namespace tallysim::test
