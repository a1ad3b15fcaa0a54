// The routing lookup in the library, against a local server whose answer
// each test chooses.
#include <chrono>
#include <regex>

#include <gtest/gtest.h>

#include "CData.h"
#include "HttpSession.h"
#include "RoutingService.h"
#include "RoutingServiceStub.h"
#include "Settings.h"
#include "Signature.h"
#include "ThreadContext.h"

namespace tallygate {
namespace {

using namespace std::chrono_literals;

class RoutingServiceTest : public testing::Test {
protected:
    // The stub's address is stored with a trailing slash, then the library is started, then the
    // working credentials are filled. The eid holds '&', so any encoding of the form would show in
    // the body.
    void SetUp() override {
        SetRequestLimitForTesting(2s);
        // A trailing "/" in the stored address must not double the slash.
        WriteSetting(kRoutingServiceKey, service_.Url("/"));
        EnsureStarted();
        CData& working = WorkingSettings();
        working.eid = "10&01";
        working.client_id = "cid";
        working.client_secret = "sec";
        working.auth_token = "tok";
    }

    // Drops the thread context's HTTP session after each test.
    void TearDown() override { Context().http.reset(); }

    void Answer(const std::string& text) { service_.Answer(text); }
    std::string Body() const { return service_.Body(); }

    test::RoutingServiceStub service_;
};

TEST_F(RoutingServiceTest, PostsTheSignedFormWithNothingEncoded) {
    Json products;
    std::string error;
    // When no test has chosen an answer, the stub answers with a one-product list.
    ASSERT_TRUE(GetServerProducts(products, error)) << error;
    EXPECT_EQ(products, Json::parse(R"([{"prod_name":"A","server_url":"http://h:1","netid":"n1"}])"));

    const std::string body = Body();
    std::smatch parts;
    // The form is sent raw: the eid's '&' and the timestamp's space appear as they are. The state
    // is sixteen alphanumerics and the access token is 32 upper-case hex digits.
    ASSERT_TRUE(std::regex_match(body, parts,
                                 std::regex(R"(eid=10&01&timestamp=(\d{4}-\d\d-\d\d \d\d:\d\d:\d\d)&state=([A-Za-z0-9]{16}))"
                                            R"(&client_id=cid&access_token=([0-9A-F]{32}))")))
        << body;
    // The token must equal the signature of the same timestamp, credentials and state that were
    // sent.
    EXPECT_EQ(parts[3].str(), SignRequest(parts[1].str(), "cid", "sec", "tok", parts[2].str()));
}

TEST_F(RoutingServiceTest, EachUnusableAnswerHasItsReason) {
    // The reason for a non-object answer ends in "\r\n", followed by the answer's raw text.
    const std::string notJson = "路由服务返回格式无法识别的数据（不是JSON对象）,返回数据如下：\r\n";
    // A code given as the text "200" passes just as 200 does. Any other code gives "(code)msg",
    // with "()" when the code is missing, and data must be an array of objects.
    const struct {
        const char* answer;
        std::string error;
        std::size_t products = 0;
    } cases[] = {
        {R"({"code":"200","data":[{"prod_name":"A"}]})", "", 1},
        // An empty list is an answer, not a failure: the caller words it.
        {R"({"code":200,"msg":"","data":[]})", ""},
        {R"({"code":401,"msg":"bad signature"})", "(401)bad signature"},
        {R"({"msg":"who"})", "()who"},
        {R"({"code":200,"data":{"prod_name":"A"}})", "路由服务返回数据不规范，找不到产品列表data"},
        {R"({"code":200})", "路由服务返回数据不规范，找不到产品列表data"},
        {R"({"code":200,"data":["A"]})", "路由服务返回数据不规范，产品列表中有不是对象的项"},
        {"[1,2]", notJson + "[1,2]"},
        {"<html>busy</html>", notJson + "<html>busy</html>"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.answer);
        Answer(c.answer);
        // Both outputs start stale, so each call must be shown to overwrite them: error becomes
        // empty on success and products becomes null on failure.
        Json products = "stale";
        std::string error = "stale";
        EXPECT_EQ(GetServerProducts(products, error), c.error.empty());
        EXPECT_EQ(error, c.error);
        if (c.error.empty()) {
            ASSERT_TRUE(products.is_array());
            EXPECT_EQ(products.size(), c.products);
        } else {
            EXPECT_TRUE(products.is_null());
        }
    }
}

TEST_F(RoutingServiceTest, EmptyCredentialsAreNamedBeforeAnythingIsSent) {
    const struct {
        std::string CData::*field;
        const char* error;
    } cases[] = {
        {&CData::auth_token, "业务口令（auth_token）不能为空！"},
        {&CData::client_secret, "开发者密匙（client_secret）不能为空！"},
        {&CData::client_id, "开发者帐号（client_id）不能为空！"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.error);
        // Emptied from the last check to the first, so the field just emptied
        // is named only if it is checked before those emptied earlier.
        WorkingSettings().*c.field = "";
        Json products;
        std::string error;
        EXPECT_FALSE(GetServerProducts(products, error));
        // Worked order: auth_token alone is named first. Next, client_secret is named while
        // auth_token is also empty, and last client_id is named with all three empty. So client_id
        // is checked first, then client_secret, then auth_token.
        EXPECT_EQ(error, c.error);
    }
    // None of the three failures reached the stub.
    EXPECT_EQ(service_.Requests(), 0);
}

TEST_F(RoutingServiceTest, AChosenProductPointsTheWideAreaRouter) {
    // With eWAN, RouterUrl is built from the chosen product's server_url.
    WorkingSettings().Channel = eWAN;
    ApplyProduct(Json::parse(R"({"prod_name":"A","server_url":"http://127.0.0.1:9","netid":"n9"})"));
    EXPECT_EQ(WorkingSettings().RouterUrl(), "http://127.0.0.1:9/Qoropenapi/router/");
    EXPECT_EQ(WorkingSettings().netid, "n9");
}

}  // namespace
}  // namespace tallygate
