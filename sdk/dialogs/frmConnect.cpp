/*
 * Shows the thread's connection book as a tree and edits it. The tool bar adds developers, folders
 * and enterprises through the cards, the pop-up menu modifies or deletes the selected node, and
 * the tool bar's drop-down backs the book up or restores it. The constructor loads the book;
 * bookLoaded_ then says whether it may be changed, and done writes it back only when that is true.
 * Each command runs under RunShowingErrors with its procedure's name. A double-click saves the
 * book, puts the node's HandBack values in Info, sets Submit and accepts.
 */
#include "frmConnect.h"

#include <chrono>
#include <map>
#include <tuple>
#include <vector>

#include <QAction>
#include <QApplication>
#include <QKeyEvent>
#include <QMenu>
#include <QMessageBox>
#include <QMouseEvent>
#include <QStyle>
#include <QToolBar>
#include <QToolButton>
#include <QTreeWidget>

#include "Card.h"
#include "ConnectBook.h"
#include "ShowError.h"
#include "TextHelpers.h"
#include "WebApi.h"
#include "WidgetHelpers.h"
#include "frmDeveloper.h"
#include "frmEnterprise.h"
#include "frmFolder.h"

namespace tallygate {

namespace {

// Layout in twips.
constexpr int kInnerWidth = 4470;
constexpr int kInnerHeight = 5475;
constexpr int kToolbarHeight = 330;
constexpr int kTreeLeft = 45;
// Just below the tool bar's height, so the tree starts under it.
constexpr int kTreeTop = 360;
constexpr int kTreeBottomGap = 60;

// Item data of the tree nodes: the record's "FID" and the node's picture.
constexpr int kKeyRole = Qt::UserRole;
// Holds the picture key string, for example "folder", next to the record's FID.
constexpr int kPictureRole = Qt::UserRole + 1;

// The book's ID counter lives as long as the thread, as the window object
// does; the window itself is built per opening.
ConnectBook& ThreadBook() {
    // Thread-wide, so NewID's stamp and counter carry over between openings on one thread; Load
    // replaces the document at each opening.
    thread_local ConnectBook book;
    return book;
}

// The pictures of the tool bar and the tree, by key: the style's own icons.
QIcon ImageList1(const std::string& key) {
    static const std::map<std::string, QStyle::StandardPixmap> pictures{
        {"developer", QStyle::SP_ComputerIcon},       {"folder", QStyle::SP_DirIcon},
        {"enterprise", QStyle::SP_DriveNetIcon},      {"menu", QStyle::SP_FileDialogListView},
        {"newfolder", QStyle::SP_FileDialogNewFolder}, {"newenterprise", QStyle::SP_DriveNetIcon},
        {"newdeveloper", QStyle::SP_ComputerIcon},
    };
    // at raises for an unknown key; every key passed in this file is in the map.
    return QApplication::style()->standardIcon(pictures.at(key));
}

std::string PictureKey(NodeKind kind) {
    switch (kind) {
        case NodeKind::Developer: return "developer";
        case NodeKind::Folder: return "folder";
        case NodeKind::Enterprise: return "enterprise";
    }
    return {};
}

// The card that edits records of the type, compared exactly; none for others.
Card* CardFor(const std::string& type) {
    // A record typed "Folder" still gets a folder node but no card, so ModifyItem does nothing for
    // it.
    if (type == "developer") return &ThreadCard<frmDeveloper>();
    if (type == "folder") return &ThreadCard<frmFolder>();
    if (type == "enterprise") return &ThreadCard<frmEnterprise>();
    return nullptr;
}

// The ID rule's timestamp: local time, 24-hour clock.
std::string IdStamp() { return FormatTimestamp(std::chrono::system_clock::now(), "%Y%m%d%H%M%S"); }

// Where an error of the window's procedure is reported from.
std::string Source(const char* procedure) { return std::string("Tallygate.frmConnect.") + procedure; }

void ShowPlain(QWidget* owner, const char* text) {
    QMessageBox box(QMessageBox::NoIcon, QStringLiteral("Tallygate"), QString::fromUtf8(text), QMessageBox::Ok, owner);
    box.exec();
}

}  // namespace

frmConnect::frmConnect(QWidget* owner) : QDialog(owner), book_(ThreadBook()) {
    setObjectName("frmConnect");
    setWindowTitle(QStringLiteral("广域网通道连接"));
    setFont(SongtiFont(9.75));
    BuildToolbar();
    BuildTree();
    BuildMenu();
    resize(Twips(kInnerWidth), Twips(kInnerHeight));
    Form_Load();
}

void frmConnect::BuildToolbar() {
    Toolbar1 = Named(new QToolBar(this), "Toolbar1");
    Toolbar1->setIconSize(QSize(16, 16));
    Toolbar1->setGeometry(0, 0, Twips(kInnerWidth), Twips(kToolbarHeight));

    // "menu": the button itself does nothing; its drop-down holds backup and restore.
    QMenu* dropDown = new QMenu(this);
    for (const auto& [key, text, action] : {std::tuple{"backup", "备份", &frmConnect::Backup},
                                            std::tuple{"restore", "还原", &frmConnect::Restore}}) {
        QAction* item = Named(dropDown->addAction(QString::fromUtf8(text)), key);
        // Backup and restore join bookCommands_, so they are disabled whenever the book could not
        // be loaded.
        bookCommands_.push_back(OnTrigger(item, "Toolbar1_ButtonMenuClick", action));
    }
    QToolButton* menuButton = Named(new QToolButton(Toolbar1), "menu");
    menuButton->setIcon(ImageList1("menu"));
    menuButton->setPopupMode(QToolButton::MenuButtonPopup);
    menuButton->setMenu(dropDown);
    Toolbar1->addWidget(menuButton);
    Toolbar1->addSeparator();

    const auto button = [this](const char* key, const char* tip, void (frmConnect::*action)()) {
        QAction* item = Named(Toolbar1->addAction(ImageList1(key), QString()), key);
        item->setToolTip(QString::fromUtf8(tip));
        return OnTrigger(item, "Toolbar1_ButtonClick", action);
    };
    // The two add buttons stay out of bookCommands_: RefreshToolbar enables them from the
    // selection instead.
    newfolder = button("newfolder", "添加文件夹", &frmConnect::AddFolder);
    newenterprise = button("newenterprise", "添加企业", &frmConnect::AddEnterprise);
    bookCommands_.push_back(button("newdeveloper", "添加开发者", &frmConnect::AddDeveloper));
}

void frmConnect::BuildTree() {
    TV = Named(new QTreeWidget(this), "TV");
    TV->setHeaderHidden(true);
    TV->setIconSize(QSize(16, 16));
    TV->setEditTriggers(QAbstractItemView::NoEditTriggers);
    TV->installEventFilter(this);
    // The tree takes key presses, but its viewport takes the mouse, so both need the filter.
    TV->viewport()->installEventFilter(this);
    connect(TV, &QTreeWidget::itemClicked, this, [this] { RefreshToolbar(); });
    // The keyboard moves the selection too; the add buttons follow it.
    connect(TV, &QTreeWidget::currentItemChanged, this, [this] { RefreshToolbar(); });
}

void frmConnect::BuildMenu() {
    mnu_Opt = Named(new QMenu(QStringLiteral("菜单"), this), "mnu_Opt");
    QAction* mnuModify = Named(mnu_Opt->addAction(QStringLiteral("修改...")), "mnuModify");
    bookCommands_.push_back(OnTrigger(mnuModify, "mnuModify_Click", &frmConnect::ModifyItem));
    QAction* mnuDel = Named(mnu_Opt->addAction(QStringLiteral("删除")), "mnuDel");
    mnuDel->setShortcut(QKeySequence(Qt::Key_Delete));
    bookCommands_.push_back(OnTrigger(mnuDel, "mnuDel_Click", &frmConnect::DeleteItem));
}

QAction* frmConnect::OnTrigger(QAction* item, const char* procedure, void (frmConnect::*handler)()) {
    connect(item, &QAction::triggered, this, [this, procedure, handler] {
        RunShowingErrors(Source(procedure), [this, handler] { (this->*handler)(); });
    });
    return item;
}

void frmConnect::Form_Load() {
    Submit = false;
    Info = nullptr;
    // Disabled before loading: if Load raises, bookLoaded_ stays false and done never writes an
    // empty book over the unreadable store.
    SetBookReadable(false);
    RunShowingErrors(Source("Form_Load"), [this] {
        const bool readable = book_.Load();
        // Set true even when Load returned false, because the damaged text is already kept aside
        // and the empty book may then be edited and saved.
        SetBookReadable(true);
        RefreshTree("");
        if (!readable) ShowError("连接簿数据无法读取，原内容已另存为WANConnect_damaged。");
    });
}

void frmConnect::SetBookReadable(bool readable) {
    bookLoaded_ = readable;
    for (QAction* command : bookCommands_) command->setEnabled(readable);
    // Both add buttons start disabled; only RefreshToolbar turns them on again, once there is a
    // selection.
    newfolder->setEnabled(false);
    newenterprise->setEnabled(false);
    TV->clear();
    if (readable) return;
    auto* note = new QTreeWidgetItem(TV, {QStringLiteral("连接簿无法读取，本次打开不能修改。")});
    // With no flags the note cannot be selected, so SelectedKey never returns it.
    note->setFlags(Qt::NoItemFlags);
}

void frmConnect::done(int result) {
    // done covers 确定, 取消, Esc and the close box alike; a failed save is reported, but the window
    // still closes.
    if (bookLoaded_) RunShowingErrors(Source("Form_Unload"), [this] { book_.Save(); });
    QDialog::done(result);
}

void frmConnect::resizeEvent(QResizeEvent* event) {
    QDialog::resizeEvent(event);
    Toolbar1->resize(width(), Twips(kToolbarHeight));
    const int treeWidth = width() - 2 * Twips(kTreeLeft);
    const int treeHeight = height() - Twips(kTreeTop) - Twips(kTreeBottomGap);
    if (treeWidth <= 0 || treeHeight <= 0) return;  // minimised, or too small to show a tree
    TV->setGeometry(Twips(kTreeLeft), Twips(kTreeTop), treeWidth, treeHeight);
}

bool frmConnect::eventFilter(QObject* watched, QEvent* event) {
    if (watched == TV && event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Delete) {
        // Delete is swallowed even when the book is not loaded, so the tree never acts on it.
        if (bookLoaded_) RunShowingErrors(Source("TV_KeyDown"), [this] { DeleteItem(); });
        return true;
    }
    if (watched != TV->viewport()) return QDialog::eventFilter(watched, event);
    if (event->type() == QEvent::MouseButtonPress && static_cast<QMouseEvent*>(event)->button() == Qt::RightButton) {
        // The pop-up acts on the selected node: the right button never moves the selection.
        std::string key;
        // Consumed either way; the menu appears only when a node is selected.
        if (SelectedKey(key)) mnu_Opt->popup(static_cast<QMouseEvent*>(event)->globalPosition().toPoint());
        return true;
    }
    if (event->type() == QEvent::MouseButtonDblClick &&
        static_cast<QMouseEvent*>(event)->button() == Qt::LeftButton) {
        // Passed on afterwards, so the tree still gets its own double-click handling.
        RunShowingErrors(Source("TV_DblClick"), [this] { TV_DblClick(); });
    }
    return QDialog::eventFilter(watched, event);
}

void frmConnect::RefreshTree(const std::string& sSelectKey) {
    TV->clear();
    FillNodes(sSelectKey);
    RefreshToolbar();
}

void frmConnect::FillNodes(const std::string& sSelectKey) {
    std::map<std::string, QTreeWidgetItem*> items;
    for (const BookNode& node : book_.Nodes()) {
        // A parent's node is always built before its children's nodes, so at finds it; a top-level
        // node has an empty parentKey.
        QTreeWidgetItem* parent = node.parentKey.empty() ? nullptr : items.at(node.parentKey);
        QTreeWidgetItem* item = parent ? new QTreeWidgetItem(parent) : new QTreeWidgetItem(TV);
        const std::string picture = PictureKey(node.kind);
        item->setText(0, QString::fromStdString(node.text));
        item->setIcon(0, ImageList1(picture));
        item->setData(0, kKeyRole, QString::fromStdString(node.key));
        item->setData(0, kPictureRole, QString::fromStdString(picture));
        if (parent) parent->setExpanded(true);
        if (node.key == sSelectKey) TV->setCurrentItem(item);
        items.emplace(node.key, item);
    }
}

void frmConnect::RefreshToolbar() {
    if (!bookLoaded_) return;
    // With nothing selected, the first top-level node becomes current, so the add buttons have
    // something to follow.
    if (!TV->currentItem() && TV->topLevelItemCount() > 0) TV->setCurrentItem(TV->topLevelItem(0));
    // A button that could do nothing for the selected node is disabled
    // rather than silent.
    std::string container;
    const bool canAdd = ContainerKey(container);
    newfolder->setEnabled(canAdd);
    newenterprise->setEnabled(canAdd);
}

bool frmConnect::SelectedKey(std::string& key) const {
    const QTreeWidgetItem* item = TV->currentItem();
    if (!item) return false;
    key = item->data(0, kKeyRole).toString().toStdString();
    return true;
}

bool frmConnect::ContainerKey(std::string& key) const {
    std::string selected;
    if (!SelectedKey(selected)) return false;
    key = book_.GetContainerKey(selected);
    // The container must also still be a record in the book, not only a key.
    return !key.empty() && book_.FindItem(key);
}

void frmConnect::AddWithCard(const std::string& type, const char* listName, const std::string& ownerKey) {
    // Only called with "developer", "folder" or "enterprise", so CardFor never returns null here.
    Card& card = *CardFor(type);
    // The card is thread-wide, so the last entries are emptied before it is shown.
    card.Clear();
    card.Show(this);
    if (!card.Submit()) return;
    // The ID is made only after 确定, so a cancelled card spends no counter value.
    const std::string fid = book_.NewID(IdStamp());
    Json record = Json::object({{"FID", fid}, {"FType", type}});
    for (std::size_t i = 0; i < card.Rows().size(); ++i) record[card.Rows()[i].property] = card.Property(i);
    // false when the owner has no record any more; the tree is then left as it was.
    if (book_.AddTo(ownerKey, listName, std::move(record))) RefreshTree(fid);
}

void frmConnect::AddFolder() {
    std::string container;
    if (ContainerKey(container)) AddWithCard("folder", "folders", container);
}

void frmConnect::AddEnterprise() {
    std::string container;
    if (ContainerKey(container)) AddWithCard("enterprise", "enterprises", container);
}

void frmConnect::AddDeveloper() { AddWithCard("developer", "clients", ""); }

void frmConnect::ModifyItem() {
    std::string key;
    const Json* found = SelectedKey(key) ? book_.FindItem(key) : nullptr;
    Card* card = found ? CardFor(MemberText(*found, "FType")) : nullptr;
    if (!card) return;
    card->Clear();
    const std::vector<CardRow>& rows = card->Rows();
    // The card starts from the record's current values, one per row.
    for (std::size_t i = 0; i < rows.size(); ++i) card->Property(i, MemberText(*found, rows[i].property));
    card->Show(this);
    // The record is looked up again by key once the card closes; nothing is written after 取消 or
    // when the key is gone.
    Json* record = card->Submit() ? book_.FindItem(key) : nullptr;
    if (!record) return;
    for (std::size_t i = 0; i < rows.size(); ++i) (*record)[rows[i].property] = card->Property(i);
    RefreshTree(MemberText(*record, "FID"));
}

void frmConnect::DeleteItem() {
    std::string key;
    if (!SelectedKey(key)) return;
    const QString question = QStringLiteral("确定要删除 ") + TV->currentItem()->text(0) + QStringLiteral(" 吗？");
    QMessageBox box(QMessageBox::Question, QStringLiteral("删除"), question, QMessageBox::Ok | QMessageBox::Cancel, this);
    if (box.exec() != QMessageBox::Ok) return;
    // Takes the record and everything below it; the refresh with no key then selects the first
    // top-level node.
    book_.RemoveItem(key);
    RefreshTree("");
}

void frmConnect::Backup() {
    book_.Backup();
    // Backup raises for a book too deep to store, which skips this message.
    ShowPlain(this, "备份完成！");
}

void frmConnect::Restore() {
    if (!book_.Restore()) {
        ShowError("没有可还原的备份！");
        return;
    }
    // The restored book lives only in memory until the window closes or a double-click saves it.
    RefreshTree("");
    ShowPlain(this, "恢复完成！");
}

void frmConnect::TV_DblClick() {
    if (!bookLoaded_) return;
    // Saved before anything is handed back; when Save raises, the window stays open and nothing is
    // handed back.
    book_.Save();
    std::string key;
    if (!SelectedKey(key)) return;
    Info = book_.HandBack(key);
    // A node with nothing to hand back leaves the window open.
    if (Info.is_null()) return;
    Submit = true;
    // accept leads to done, which saves the book once more.
    accept();
}

}  // namespace tallygate
