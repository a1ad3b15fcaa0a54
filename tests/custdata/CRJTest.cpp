/*
 * Checks CRJ, an envelope whose Data body carries an action, SQL text and a record set, as
 * serialised under the two working switches. A new envelope starts with fixed ProductID and
 * AccountDB texts and an empty body. Serialising reads Data and its Recordset when it is called,
 * so replacing either pointer changes the output and a null one throws Error.
 */
#include <gtest/gtest.h>

#include <tallygate/CRJ.h>
#include <tallygate/Error.h>

#include "SwitchesFixture.h"
#include "WebApi.h"

namespace tallygate {
namespace {

using EnvelopeTest = test::CustdataTest;

// An envelope at its initial values whose body asks for a query and pushes
// one row: A = 12, B = Null.
CRJ QueryEnvelope() {
    CRJ crj;
    crj.Data->Action = "GetData";
    crj.Data->Sql = "select * from t_user";
    const auto row = crj.Data->Recordset->Add();
    row->Add("A", 12);
    row->Add("B", Null);
    return crj;
}

TEST_F(EnvelopeTest, QueryDocumentWithBothSwitchesOff) {
    // With both switches off, Null in B becomes "", 12 becomes "12", and empty members such as
    // DBServerIP are still written.
    EXPECT_EQ(QueryEnvelope().toString(),
              R"({"ProductID":"S1S013S001","AccountDB":"RURIRA_Verova","Data":{"DBServerIP":"","Action":"GetData",)"
              R"("Sql":"select * from t_user","Recordset":[{"A":"12","B":""}]}})");
}

TEST_F(EnvelopeTest, QueryDocumentWithNoValNoFieldOn) {
    SetSwitches(true, false);
    // NoValNoField drops the empty DBServerIP and the empty field B, leaving one field in the row.
    EXPECT_EQ(QueryEnvelope().toString(),
              R"({"ProductID":"S1S013S001","AccountDB":"RURIRA_Verova","Data":{"Action":"GetData",)"
              R"("Sql":"select * from t_user","Recordset":[{"A":"12"}]}})");
}

TEST_F(EnvelopeTest, NewEnvelopeAndThePresenceRule) {
    CRJ crj;
    crj.UserID = "user";
    crj.PassWord = "secret";
    crj.CurrentPage = 3;
    crj.ItemsOfPage = 50;
    // UserID, PassWord, CurrentPage and ItemsOfPage are set, yet none of them appears in the text.
    EXPECT_EQ(crj.toString(),
              R"({"ProductID":"S1S013S001","AccountDB":"RURIRA_Verova",)"
              R"("Data":{"DBServerIP":"","Action":"","Sql":"","Recordset":[]}})");
    SetSwitches(true, false);
    // Under NoValNoField every body member is empty and the record set has no rows, so Data
    // disappears altogether.
    EXPECT_EQ(crj.toString(), R"({"ProductID":"S1S013S001","AccountDB":"RURIRA_Verova"})");
    crj.ProductID.clear();
    EXPECT_EQ(crj.toString(), R"({"AccountDB":"RURIRA_Verova"})");
    SetSwitches(false, false);
    // The first member is the cleared ProductID. With the switches off, it is still written as an
    // empty text.
    EXPECT_EQ(crj.toJson().front(), "");
}

TEST_F(EnvelopeTest, ForGetEgIndentsTheEnvelopeButNotTheBodyAndBothCutToTwoRows) {
    CRJ crj;
    crj.Data->Action = "Push";
    for (int i = 1; i <= 5; ++i) crj.Data->Recordset->Add()->Add("N", i);
    SetSwitches(false, true);
    // ForGetEg indents the envelope's text, but Data->toString stays compact. Both cut the five
    // rows to the first two.
    const std::string envelope = crj.toString();
    const std::string body = crj.Data->toString();
    EXPECT_EQ(envelope, JsonToText(crj.toJson(), true));
    EXPECT_EQ(body, R"({"DBServerIP":"","Action":"Push","Sql":"","Recordset":[{"N":"1"},{"N":"2"}]})");
    // Comparing parsed documents ignores whitespace, so the body inside the indented envelope is
    // the same content as the compact body text.
    EXPECT_EQ(Json::parse(envelope)["Data"], Json::parse(body));
}

TEST_F(EnvelopeTest, SerialisesTheBodyItHoldsNow) {
    CRJ crj;
    const auto body = std::make_shared<CRJData>();
    // Data holds the body by shared pointer, so changes made to body after assigning it, including
    // a new Recordset, show up in the envelope's JSON.
    crj.Data = body;
    body->Action = "Later";
    body->Recordset = std::make_shared<CRJRecordSet>();
    body->Recordset->Add()->Add("K", "v");
    EXPECT_EQ(crj.toJson()["Data"].dump(), R"({"DBServerIP":"","Action":"Later","Sql":"","Recordset":[{"K":"v"}]})");
}

// The texts are written row by row, without a document: under every
// setting of the switches they must be the documents' own texts, with empty
// rows and fields, repeated names, embedded JSON and text that needs escapes.
TEST_F(EnvelopeTest, TextsAreTheDocumentsTextsUnderEverySwitch) {
    CRJ crj;
    crj.AccountDB.clear();
    crj.Data->Sql = "select \"名\" from t\r\n";
    const auto first = crj.Data->Recordset->Add();
    first->Add("A", "");
    first->Add("B", "1");
    first->Add("A", "again");
    crj.Data->Recordset->Add()->Add("Empty", Null);
    const auto third = crj.Data->Recordset->Add();
    third->Add("List[]", "[1,{\"x\":null}]");
    third->Add("Obj{}", "");
    third->Add("Tab", "a\tb\\c");
    crj.Data->Recordset->Add();
    CRJ bare;
    bare.ProductID.clear();
    bare.AccountDB.clear();
    // Each of the four switch settings is tried on both crj, with its awkward rows and text, and
    // bare, which has neither ProductID nor AccountDB.
    for (const bool noValNoField : {false, true}) {
        for (const bool forGetEg : {false, true}) {
            SetSwitches(noValNoField, forGetEg);
            const std::string setting = std::to_string(noValNoField) + std::to_string(forGetEg);
            for (const CRJ* envelope : {&crj, &bare}) {
                EXPECT_EQ(envelope->toString(), JsonToText(envelope->toJson(), forGetEg)) << setting;
                EXPECT_EQ(envelope->Data->toString(), JsonToText(envelope->Data->toJson(), false)) << setting;
                // The record set's text must match a dump indented by 2 under ForGetEg and a
                // compact dump (-1) otherwise.
                EXPECT_EQ(envelope->Data->Recordset->toString(), envelope->Data->Recordset->toJson().dump(forGetEg ? 2 : -1))
                    << setting;
            }
        }
    }
}

TEST_F(EnvelopeTest, MissingBodyOrRecordSetIsAnError) {
    CRJ crj;
    // A null Recordset makes the body's and the envelope's serialisation throw. A null Data then
    // makes the envelope throw by itself.
    crj.Data->Recordset = nullptr;
    EXPECT_THROW(crj.Data->toJson(), Error);
    EXPECT_THROW(crj.Data->toString(), Error);
    EXPECT_THROW(crj.toString(), Error);
    crj.Data = nullptr;
    EXPECT_THROW(crj.toJson(), Error);
    EXPECT_THROW(crj.toString(), Error);
}

}  // namespace
}  // namespace tallygate
