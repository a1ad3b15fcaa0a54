// The connection manager with a small book, and its three cards.
#include <QApplication>
#include <QTimer>

#include "Card.h"
#include "Screens.h"
#include "Settings.h"
#include "frmConnect.h"
#include "frmDeveloper.h"
#include "frmEnterprise.h"
#include "frmFolder.h"

namespace tallygate::screens {

namespace {

// Two developers: the first holds a folder with one enterprise plus one enterprise of its own, the
// second holds none, so the manager's tree shows every kind of entry.
constexpr const char* kBook =
    R"({"clients":[{"FID":"K202607191305090001","FType":"developer","FName":"总部开发者","client_id":"demo-client",)"
    R"("client_secret":"demo-secret","folders":[{"FID":"K202607191305090002","FType":"folder","FName":"华东分公司",)"
    R"("enterprises":[{"FID":"K202607191305090003","FType":"enterprise","FName":"演示企业","eid":"100001",)"
    R"("auth_token":"demo-token"}]}],"enterprises":[{"FID":"K202607191305090004","FType":"enterprise",)"
    R"("FName":"直属企业","eid":"100002","auth_token":"token-2"}]},{"FID":"K202607191305090005","FType":"developer",)"
    R"("FName":"第二开发者","client_id":"second-client","client_secret":"second-secret"}]})";

// The book is written before the window is built, so the manager starts from the same book as the
// card shots.
void Manager(const Save& save) {
    WriteSetting("WANConnect", kBook);
    frmConnect window(nullptr);
    window.show();
    window.activateWindow();
    Settle();
    save(&window, "frmConnect");
}

// Shows the card modally over a manager and saves it once it is up.
void ShootCard(Card& card, const Save& save, const QString& name) {
    WriteSetting("WANConnect", kBook);
    frmConnect owner(nullptr);
    owner.show();
    // The card is shown modally, so the timer armed beforehand does the grab and the close from
    // inside that modal loop after 300 ms; save is captured by reference, which needs Show to be
    // still running when it fires.
    QTimer::singleShot(300, [&save, name] {
        QWidget* window = QApplication::activeModalWidget();
        save(window, name);
        window->close();
    });
    card.Show(&owner);
}

// Each card is filled through its setters before ShootCard shows it over a manager holding the
// same book.
void Folder(const Save& save) {
    frmFolder& card = ThreadCard<frmFolder>();
    card.FName("华东分公司");
    ShootCard(card, save, "frmFolder");
}

void Enterprise(const Save& save) {
    frmEnterprise& card = ThreadCard<frmEnterprise>();
    card.FName("演示企业");
    card.eid("100001");
    card.auth_token("demo-token");
    ShootCard(card, save, "frmEnterprise");
}

void Developer(const Save& save) {
    frmDeveloper& card = ThreadCard<frmDeveloper>();
    card.FName("总部开发者");
    card.client_id("demo-client");
    card.client_secret("demo-secret");
    ShootCard(card, save, "frmDeveloper");
}

}  // namespace

// Pairs each screenshot name with the function that draws it; the names match those each function
// passes to save.
std::vector<Window> ConnectBookWindows() {
    return {
        {"frmConnect", Manager},
        {"frmFolder", Folder},
        {"frmEnterprise", Enterprise},
        {"frmDeveloper", Developer},
    };
}

}  // namespace tallygate::screens
