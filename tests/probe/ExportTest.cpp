/*
 * Tests that turn a result grid into CSV, tab-separated text and JSON, and tests the export page's
 * buttons, context menu, clipboard copies and file writes. Grids built from JSON text go straight
 * to GridCsv and GridTabText and are compared byte for byte, and one CSV is read back by python3's
 * csv module. ExportPageTest builds a table view with its own AnswerModel and ExportPage, then
 * drives the page by setting an answer, moving the current index and clicking buttons found by
 * object name. Failure tests capture message boxes with ModalDriver, and FileSizeLimit lowers the
 * process file-size limit so a write stops partway. ExportWindowTest answers the real save dialog
 * in the main window after a send to the simulator.
 */
#include <sys/resource.h>

#include <algorithm>
#include <csignal>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QClipboard>
#include <QContextMenuEvent>
#include <QFileDialog>
#include <QLabel>
#include <QLineEdit>
#include <QMenu>
#include <QProcess>
#include <QPushButton>
#include <QTableView>
#include <QTest>
#include <QToolButton>
#include <gtest/gtest.h>

#include "AnswerModel.h"
#include "ExportPage.h"
#include "GridExport.h"
#include "ModalDriver.h"
#include "ProbeFixture.h"
#include "TempDir.h"
#include "WebApi.h"
#include "frmMain.h"

namespace tallyprobe {
namespace {

namespace fs = std::filesystem;
using tallygate::Json;
using tallygate::test::ModalDriver;
using tallygate::test::TempDir;

// The UTF-8 byte-order mark that every GridCsv result must start with exactly once; the tests
// strip it before comparing the rest.
const std::string kBom = "\xEF\xBB\xBF";

// A grid from JSON texts: the column names and the rows' values.
Grid GridOf(const char* columns, const char* rows) {
    Grid grid;
    // get<std::string> throws if a column name is not a JSON string, so the column text must be an
    // array of strings.
    for (const Json& name : Json::parse(columns)) grid.columns.push_back(name.get<std::string>());
    // Each row keeps its JSON values one by one, so null stays null and a number stays a number
    // until the formatter sees it.
    for (const Json& row : Json::parse(rows)) grid.rows.emplace_back(row.begin(), row.end());
    return grid;
}

std::string ReadFile(const fs::path& path) {
    // Binary mode keeps "\r\n" as two bytes, so expected texts can spell out CR LF.
    std::ifstream in(path, std::ios::binary);
    return {std::istreambuf_iterator<char>(in), {}};
}

std::vector<std::string> Entries(const fs::path& folder) {
    std::vector<std::string> names;
    // Names come in directory order, unsorted; callers that expect more than one entry sort them
    // first.
    for (const auto& entry : fs::directory_iterator(folder)) names.push_back(entry.path().filename().string());
    return names;
}

// One formatting case: a label for SCOPED_TRACE, the input grid and the expected text without the
// byte-order mark.
struct TextCase {
    const char* what;
    Grid grid;
    std::string expected;
};

TEST(GridCsv, QuotesOnlyWhatNeedsItAndStartsWithOneByteOrderMark) {
    // The formula case traced: "=bad", "@SUM(A1)", "+1-2", "\tx" and a lone "-" gain a leading
    // apostrophe, while "-5", "+7" and "-0.5e3" read as numbers and stay as they are. "\r1"
    // becomes "'\r1" and is quoted because of the CR. A lone empty field is written as "" so a
    // reader does not take it for a blank line.
    const TextCase cases[] = {
        {"header row, CJK as UTF-8, null as empty",
         GridOf(R"(["FUserID","FName","FDept"])", R"([[1,"张三","财务部"],[2,"李四",null]])"),
         "FUserID,FName,FDept\r\n1,张三,财务部\r\n2,李四,\r\n"},
        {"commas and quotes, in names and values; a full-width comma is no separator",
         GridOf(R"(["a,b","说明"])", R"([["x,y","他说\"好\"，走"]])"),
         "\"a,b\",说明\r\n\"x,y\",\"他说\"\"好\"\"，走\"\r\n"},
        {"LF, CR and CR LF stay inside one quoted field",
         GridOf(R"(["LF","CR","CRLF"])", R"([["a\nb","a\rb","a\r\nb"]])"),
         "LF,CR,CRLF\r\n\"a\nb\",\"a\rb\",\"a\r\nb\"\r\n"},
        {"empty and missing values", GridOf(R"(["A","B","C"])", R"([["",null,""]])"), "A,B,C\r\n,,\r\n"},
        {"a record of one empty field is no blank line", GridOf(R"(["A"])", R"([[""],[null],["x"]])"),
         "A\r\n\"\"\r\n\"\"\r\nx\r\n"},
        {"other types as the grid shows them",
         GridOf(R"(["B","N","O","E"])", R"([[true,-1.5,{"x":[1,"a,b"]},[]]])"),
         "B,N,O,E\r\nTrue,-1.5,\"{\"\"x\"\":[1,\"\"a,b\"\"]}\",[]\r\n"},
        {"formula starts get an apostrophe, numbers never",
         GridOf(R"(["=bad","V"])",
                R"j([["=1+1","-5"],["@SUM(A1)",-5],["+1-2","+7"],["\tx","a=b"],["-","-0.5e3"],)j"
                R"j(["=HYPERLINK(\"http://x\",\"y\")","\r1"]])j"),
         "'=bad,V\r\n'=1+1,-5\r\n'@SUM(A1),-5\r\n'+1-2,+7\r\n'\tx,a=b\r\n'-,-0.5e3\r\n"
         "\"'=HYPERLINK(\"\"http://x\"\",\"\"y\"\")\",\"'\r1\"\r\n"},
        {"no rows: the header alone", GridOf(R"(["A","B"])", "[]"), "A,B\r\n"},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        const std::string csv = GridCsv(c.grid);
        // ASSERT rather than EXPECT stops at the first case without the mark, because cutting a
        // wrong prefix would make every later comparison misleading.
        ASSERT_EQ(csv.substr(0, kBom.size()), kBom);
        EXPECT_EQ(csv.substr(kBom.size()), c.expected);
    }
}

// Python's csv module stands in for the spreadsheet: it reads the file the
// way RFC 4180 readers do, and "utf-8-sig" takes away exactly one mark.
TEST(GridCsv, AStandardReaderGetsEveryCellBack) {
    // The grid mixes commas, quotes, every line-break form, an empty string, null, a formula start
    // and a number, so every quoting rule is crossed once.
    const Grid grid = GridOf(R"(["名称","备注, 说明","引号\"列"])",
                             R"([["张三","第一行\r\n第二行","a\"b"],["","x\ny","c\rd"],[null,"=1+2",12.5]])");
    const TempDir folder;
    const fs::path file = folder.path() / "grid.csv";
    // Binary mode writes the CR LF record ends unchanged for the reader.
    std::ofstream(file, std::ios::binary) << GridCsv(grid);
    QProcess reader;
    // Needs python3 on PATH; the file path goes in as argv[1], and newline='' lets the csv module
    // handle embedded CR and LF itself.
    reader.start(QStringLiteral("python3"),
                 {QStringLiteral("-c"),
                  QStringLiteral("import csv, json, sys\n"
                                 "with open(sys.argv[1], encoding='utf-8-sig', newline='') as f:\n"
                                 "    print(json.dumps(list(csv.reader(f))))"),
                  QString::fromStdString(file.string())});
    // Waits up to 30000 ms for the script to finish.
    ASSERT_TRUE(reader.waitForFinished(30000));
    // On a nonzero exit, python's stderr is printed, for example when python3 is missing.
    ASSERT_EQ(reader.exitCode(), 0) << reader.readAllStandardError().toStdString();
    const Json read = tallygate::ParseJson(reader.readAllStandardOutput().toStdString());
    // CSV carries only text: null comes back as "", 12.5 as "12.5", and "=1+2" comes back with the
    // apostrophe the writer added.
    const Json expected = Json::parse(R"([["名称","备注, 说明","引号\"列"],["张三","第一行\r\n第二行","a\"b"],)"
                                      R"(["","x\ny","c\rd"],["","'=1+2","12.5"]])");
    EXPECT_EQ(read, expected);
}

TEST(GridTabText, HeaderLineThenRowsAndAFieldWithATabOrBreakStaysOneCell) {
    // Unlike CSV, a comma needs no quotes here, but a tab, CR, LF or quote does. A pasted value
    // gets no apostrophe, an empty string is written as "", and a grid with no columns gives an
    // empty string with no line end.
    const TextCase cases[] = {
        {"plain", GridOf(R"(["FID","FName"])", R"([[1,"张三"],[2,"李四"]])"), "FID\tFName\r\n1\t张三\r\n2\t李四\r\n"},
        {"tab, line breaks and quotes are quoted; commas are not",
         GridOf(R"(["A","B","C"])", R"([["a\tb","x\r\ny","他说\"好\""],["a,b","",null]])"),
         "A\tB\tC\r\n\"a\tb\"\t\"x\r\ny\"\t\"他说\"\"好\"\"\"\r\na,b\t\t\r\n"},
        {"a pasted value is the value: no apostrophe", GridOf(R"(["F"])", R"([["=1+1"],[""]])"),
         "F\r\n=1+1\r\n\"\"\r\n"},
        {"no columns", GridOf("[]", "[]"), ""},
    };
    for (const TextCase& c : cases) {
        SCOPED_TRACE(c.what);
        EXPECT_EQ(GridTabText(c.grid), c.expected);
    }
}

// The page on a grid of its own, as the main window wires it.
class ExportPageTest : public testing::Test {
protected:
    ExportPageTest() {
        // The page is built on the same view and model, as the main window wires it; single row
        // selection matches the window's grid.
        list_.setModel(model_);
        list_.setSelectionBehavior(QAbstractItemView::SelectRows);
        list_.setSelectionMode(QAbstractItemView::SingleSelection);
        // A size large enough that cells have real rectangles, which the right-click test needs
        // for visualRect.
        list_.resize(600, 200);
        page_ = std::make_unique<ExportPage>(&list_, model_);
    }

    void Answer(const char* json) { model_->SetAnswer(Json::parse(json)); }
    QToolButton* Button(const char* name) { return Find<QToolButton>(*page_, name); }
    void Click(const char* name) { Button(name)->click(); }
    static std::string Clipboard() { return QGuiApplication::clipboard()->text().toStdString(); }

    // The page's commands that can be used now.
    std::string Usable() {
        std::string usable;
        for (const char* name : {"cmdExportCsv", "cmdExportJson", "cmdCopyCell", "cmdCopyRow", "cmdCopyAll"}) {
            // name + 3 skips the "cmd" prefix, so with only CSV export and copy-all enabled the
            // result is "ExportCsv CopyAll".
            if (Button(name)->isEnabled()) usable += std::string(usable.empty() ? "" : " ") + (name + 3);
        }
        return usable;
    }

    // Declaration order matters: list_ must exist before model_'s initializer takes its address,
    // and page_ is destroyed before both because members are destroyed in reverse order.
    QTableView list_;
    // The model is a child of the view, so the view deletes it.
    AnswerModel* model_ = new AnswerModel(&list_);
    std::unique_ptr<ExportPage> page_;
    TempDir folder_;
};

// Two records: the first note holds CR LF, the second name holds a tab and its note is null, so
// every copy and export has to quote something.
constexpr const char* kPeople =
    R"([{"FID":1,"FName":"张三","FNote":"第一行\r\n第二行"},{"FID":2,"FName":"李\t四","FNote":null}])";

TEST_F(ExportPageTest, CommandsWaitForRowsAndCellCommandsForACurrentCell) {
    const auto status = [this] { return Find<QLabel>(*page_, "lblGrid")->text().toStdString(); };
    const std::string empty = "表格为空：发送一个返回记录的请求后，可在此导出或复制。";
    EXPECT_EQ(Usable(), "");
    EXPECT_EQ(status(), empty);
    // A button shows the whole caption, the "..." of a dialog included.
    std::string captions;
    for (const char* name : {"cmdExportCsv", "cmdExportJson", "cmdCopyCell", "cmdCopyRow", "cmdCopyAll"}) {
        captions += Button(name)->text().toStdString() + " ";
    }
    EXPECT_EQ(captions, "导出CSV... 导出JSON... 复制单元格 复制行 复制全部 ");
    Answer(kPeople);
    // With rows but no current cell, only the commands for the whole grid are enabled.
    EXPECT_EQ(Usable(), "ExportCsv ExportJson CopyAll");
    // Two records with the keys FID, FName and FNote give 2 rows and 3 columns.
    EXPECT_EQ(status(), "表格共2行，3列。");
    list_.setCurrentIndex(model_->index(1, 2));
    EXPECT_EQ(Usable(), "ExportCsv ExportJson CopyCell CopyRow CopyAll");
    // Clearing the rows disables every command again, and the status goes back to the empty text.
    model_->ClearRows();
    EXPECT_EQ(Usable(), "");
    EXPECT_EQ(status(), empty);
    // An answer object that is not a list of records counts as no rows.
    Answer(R"({"text":"no rows"})");
    EXPECT_EQ(Usable(), "");
}

TEST_F(ExportPageTest, CopiesTheCurrentCellItsRowWithTheHeaderOrTheWholeGrid) {
    Answer(kPeople);
    list_.setCurrentIndex(model_->index(1, 1));
    Click("cmdCopyCell");
    // A single cell goes to the clipboard raw, tab and all; only row and grid copies quote it.
    EXPECT_EQ(Clipboard(), "李\t四");
    Click("cmdCopyRow");
    // The row copy puts the header line first; the null note becomes an empty last field.
    EXPECT_EQ(Clipboard(), "FID\tFName\tFNote\r\n2\t\"李\t四\"\t\r\n");
    list_.setCurrentIndex(model_->index(0, 2));
    Click("cmdCopyCell");
    EXPECT_EQ(Clipboard(), "第一行\r\n第二行");
    Click("cmdCopyAll");
    EXPECT_EQ(Clipboard(), "FID\tFName\tFNote\r\n1\t张三\t\"第一行\r\n第二行\"\r\n2\t\"李\t四\"\t\r\n");
}

TEST_F(ExportPageTest, RightClickOnTheGridOffersTheSameCommandsForTheCellUnderTheMouse) {
    Answer(kPeople);
    list_.show();
    ASSERT_TRUE(QTest::qWaitForWindowExposed(&list_));
    const QPoint at = list_.visualRect(model_->index(1, 1)).center();
    // The press and release make row 1 the current and selected row, as a real right click would.
    QTest::mousePress(list_.viewport(), Qt::RightButton, {}, at);
    QTest::mouseRelease(list_.viewport(), Qt::RightButton, {}, at);
    // The menu request is sent as its own event at the same viewport point, with the global
    // position mapped for where the popup opens.
    QContextMenuEvent request(QContextMenuEvent::Mouse, at, list_.viewport()->mapToGlobal(at));
    QApplication::sendEvent(list_.viewport(), &request);
    // The menu must still be open after sendEvent returns, so it is looked for as the active
    // popup; null means no menu opened.
    auto* menu = qobject_cast<QMenu*>(QApplication::activePopupWidget());
    ASSERT_NE(menu, nullptr);
    EXPECT_EQ(menu->objectName().toStdString(), "mnuGrid");
    std::string entries;
    for (const QAction* entry : menu->actions()) {
        entries += (entry->isSeparator() ? std::string("|") : entry->text().toStdString()) + " ";
    }
    EXPECT_EQ(entries, "复制单元格 复制行 复制全部 | 导出CSV... 导出JSON... ");
    for (QAction* entry : menu->actions()) {
        // The entry is found by object name, not by caption, so caption changes do not break the
        // trigger.
        if (entry->objectName() == "mnuCopyRow") entry->trigger();
    }
    // Closed explicitly so the popup does not outlive the test as the active popup.
    menu->close();
    EXPECT_EQ(Clipboard(), "FID\tFName\tFNote\r\n2\t\"李\t四\"\t\r\n");
    // The grid's own selection is what the click made it, nothing more.
    const QModelIndexList selected = list_.selectionModel()->selectedRows();
    ASSERT_EQ(selected.size(), 1);
    EXPECT_EQ(selected.front().row(), 1);
}

TEST_F(ExportPageTest, JsonKeepsTheAnswersTypesAndReadsBackAsTheGridsRows) {
    // The records differ on purpose: the second lacks most keys and has commas and quotes, the
    // third is a bare 7, and the fourth adds FExtra in a different key order.
    Answer(R"([{"FID":1,"FName":"张三","FAmount":5000.5,"FActive":true,"FTags":["a","b"],"FNote":null},)"
           R"({"FID":2,"FName":"李四,\"小李\""},7,{"FExtra":"x","FID":3}])");
    const fs::path file = folder_.path() / "rows.json";
    ASSERT_TRUE(page_->ExportJson(QString::fromStdString(file.string())));
    const std::string text = ReadFile(file);
    ASSERT_FALSE(text.empty());
    // JSON is written without the byte-order mark that CSV gets.
    EXPECT_EQ(text.front(), '[') << "no byte-order mark in JSON";
    const Json rows = tallygate::ParseJson(text);
    ASSERT_TRUE(rows.is_array());
    ASSERT_EQ(rows.size(), 4u);
    for (int row = 0; row < model_->rowCount(); ++row) {
        SCOPED_TRACE(row);
        std::vector<std::string> keys;
        for (const auto& member : rows[row].items()) keys.push_back(member.key());
        std::vector<std::string> headers;
        for (int column = 0; column < model_->columnCount(); ++column) {
            headers.push_back(model_->Header(column).toStdString());
            // Each exported value, shown as text, must equal the grid's cell, so the file and the
            // grid agree.
            EXPECT_EQ(tallygate::ValueText(rows[row][headers.back()]), model_->Cell(row, column).toStdString());
        }
        // Each object must have exactly the grid's headers as members, in the order the Json type
        // lists them.
        EXPECT_EQ(keys, headers);
    }
    EXPECT_TRUE(rows[0]["FID"].is_number_integer());
    EXPECT_EQ(rows[0]["FAmount"], 5000.5);
    EXPECT_TRUE(rows[0]["FActive"].is_boolean());
    EXPECT_EQ(rows[0]["FTags"], Json::parse(R"(["a","b"])"));
    EXPECT_TRUE(rows[1]["FAmount"].is_null());
    // The bare 7 becomes a record with every column null, and the six members show that FExtra,
    // first seen in a later record, did not become a column.
    EXPECT_EQ(rows[2], Json::parse(R"({"FID":null,"FName":null,"FAmount":null,"FActive":null,"FTags":null,"FNote":null})"));
}

TEST_F(ExportPageTest, AFailedWriteLeavesNoFileAndSaysWhy) {
    Answer(kPeople);
    std::ofstream(folder_.path() / "plain.txt") << "kept";
    fs::create_directory(folder_.path() / "taken");
    struct Case {
        const char* what;
        fs::path target;
        bool json;
    };
    const Case cases[] = {
        {"the folder is a file", folder_.path() / "plain.txt" / "rows.csv", false},
        {"the folder does not exist", folder_.path() / "missing" / "rows.json", true},
        {"the name is a folder", folder_.path() / "taken", false},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        // A new driver for each case, so boxes() holds only that case's message.
        ModalDriver driver;
        const QString path = QString::fromStdString(c.target.string());
        EXPECT_FALSE(c.json ? page_->ExportJson(path) : page_->ExportCsv(path));
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].title.toStdString(), "提示信息");
        EXPECT_EQ(driver.boxes()[0].icon, QMessageBox::Warning);
        const std::string text = driver.boxes()[0].text.toStdString();
        // rfind(..., 0) == 0 is a prefix test: the message starts with the fixed text and the
        // target path, then CR LF before the reason.
        EXPECT_EQ(text.rfind("导出失败，无法写入文件：" + c.target.string() + "\r\n", 0), 0u) << text;
        std::vector<std::string> left = Entries(folder_.path());
        std::sort(left.begin(), left.end());
        // Only the two prepared entries remain, so a failed export leaves neither a partial nor a
        // temporary file behind.
        EXPECT_EQ(left, (std::vector<std::string>{"plain.txt", "taken"}));
        EXPECT_TRUE(fs::is_empty(folder_.path() / "taken"));
        EXPECT_EQ(ReadFile(folder_.path() / "plain.txt"), "kept");
    }
}

// Files of the process may grow to limit bytes while it lives: a larger
// write fails as on a full disk (the signal that would end the process is
// ignored meanwhile).
class FileSizeLimit {
public:
    explicit FileSizeLimit(rlim_t limit) {
        ::getrlimit(RLIMIT_FSIZE, &old_);
        // The default action of SIGXFSZ ends the process; ignoring it makes the oversized write
        // fail with an error instead.
        oldHandler_ = std::signal(SIGXFSZ, SIG_IGN);
        // Only the soft limit is lowered. Keeping the hard limit lets the destructor raise it back
        // without privileges.
        const rlimit cut{limit, old_.rlim_max};
        ::setrlimit(RLIMIT_FSIZE, &cut);
    }
    ~FileSizeLimit() {
        ::setrlimit(RLIMIT_FSIZE, &old_);
        std::signal(SIGXFSZ, oldHandler_);
    }
    // Not copyable, so the old limit and handler are restored only once.
    FileSizeLimit(const FileSizeLimit&) = delete;
    FileSizeLimit& operator=(const FileSizeLimit&) = delete;

private:
    rlimit old_{};
    void (*oldHandler_)(int) = nullptr;
};

TEST_F(ExportPageTest, AWriteCutShortKeepsTheOldFile) {
    Answer(kPeople);
    for (const bool json : {false, true}) {
        SCOPED_TRACE(json ? "JSON" : "CSV");
        const fs::path file = folder_.path() / "rows.txt";
        // Rewritten on every pass. At 15 bytes it fits under the 40-byte limit, but either export
        // of kPeople does not.
        std::ofstream(file, std::ios::binary) << "the last export";
        ModalDriver driver;
        {
            const FileSizeLimit limit(40);
            const QString path = QString::fromStdString(file.string());
            EXPECT_FALSE(json ? page_->ExportJson(path) : page_->ExportCsv(path));
        }
        ASSERT_EQ(driver.boxes().size(), 1u);
        EXPECT_EQ(driver.boxes()[0].text.toStdString().rfind("导出失败，无法写入文件：" + file.string(), 0), 0u);
        EXPECT_EQ(ReadFile(file), "the last export");
        EXPECT_EQ(Entries(folder_.path()), std::vector<std::string>{"rows.txt"});
    }
}

TEST_F(ExportPageTest, AnExportReplacesAnOldFileWhole) {
    Answer(kPeople);
    const fs::path file = folder_.path() / "rows.csv";
    // 100000 bytes, far more than the new export, so a write that did not truncate would leave
    // trailing 'x's.
    std::ofstream(file, std::ios::binary) << std::string(100000, 'x');
    ModalDriver driver;
    ASSERT_TRUE(page_->ExportCsv(QString::fromStdString(file.string())));
    EXPECT_TRUE(driver.boxes().empty());
    // In CSV, the tab in "李\t四" needs no quotes, while the note with CR LF does.
    EXPECT_EQ(ReadFile(file), kBom + "FID,FName,FNote\r\n1,张三,\"第一行\r\n第二行\"\r\n2,李\t四,\r\n");
    EXPECT_EQ(Entries(folder_.path()), std::vector<std::string>{"rows.csv"});
}

// The page in the real window, on a real answer of the simulator, through
// its buttons and the save dialog.
class ExportWindowTest : public ProbeTest {
protected:
    ExportWindowTest() : ProbeTest(kUsersSample) {}

    // Clicks the button and names the file in the save dialog it opens;
    // returns the name the dialog suggested.
    std::string ExportThrough(const char* button, const fs::path& file) {
        std::string suggested;
        ModalDriver driver;
        // The suggested name is read before the edit box is changed, so it is the dialog's
        // proposal and not the test's path.
        driver.Handle("dlgExport", [&](QWidget* window) {
            auto* dialog = static_cast<QFileDialog*>(window);
            suggested = fs::path(dialog->selectedFiles().value(0).toStdString()).filename().string();
            // Typed as a user would: the dialog leaves a name being typed
            // alone when asked to select another file.
            Find<QLineEdit>(*dialog, "fileNameEdit")->setText(QString::fromStdString(file.string()));
            static_cast<QDialog*>(dialog)->accept();  // the save button
        });
        Find<QToolButton>(window_, button)->click();
        EXPECT_TRUE(driver.Done());
        EXPECT_TRUE(driver.boxes().empty());
        return suggested;
    }

    // Built after the ProbeTest base, so the base's setup is in place when the window opens.
    frmMain window_{ProgramFolder()};
    TempDir out_;
};

TEST_F(ExportWindowTest, ARealAnswerGoesToCsvAndJsonWithItsChineseTextIntact) {
    UseLan();
    Find<QAction>(window_, "mnuEg_1")->trigger();
    Find<QPushButton>(window_, "cmdSendAllParas")->click();
    // The simulator's sample answer has three users.
    ASSERT_EQ(Find<QTableView>(window_, "LV")->model()->rowCount(), 3);

    const fs::path csvFile = out_.path() / "users.csv";
    const std::string suggested = ExportThrough("cmdExportCsv", csvFile);
    EXPECT_EQ(suggested.substr(suggested.size() - 4), ".csv") << suggested;
    const std::string csv = ReadFile(csvFile);
    ASSERT_EQ(csv.substr(0, kBom.size()), kBom);
    std::vector<std::string> lines;
    std::istringstream records(csv.substr(kBom.size()));
    // getline splits only on LF, so each line keeps its CR; no field holds a line break, so four
    // lines means a header and three records.
    for (std::string line; std::getline(records, line);) lines.push_back(line);
    ASSERT_EQ(lines.size(), 4u) << csv;
    EXPECT_EQ(lines[0], "FUserID,FNumber,FName,FDept\r");
    EXPECT_EQ(lines[1], "1,U001,张三,财务部\r");
    EXPECT_EQ(lines[3], "3,U003,王五,仓储部\r");

    const fs::path jsonFile = out_.path() / "users.json";
    ExportThrough("cmdExportJson", jsonFile);
    const Json rows = tallygate::ParseJson(ReadFile(jsonFile));
    ASSERT_EQ(rows.size(), 3u);
    // JSON keeps FUserID as a number, where the CSV shows it as text.
    EXPECT_EQ(rows[1], Json::parse(R"({"FUserID":2,"FNumber":"U002","FName":"李四","FDept":"销售部"})"));
}

}  // namespace
}  // namespace tallyprobe
