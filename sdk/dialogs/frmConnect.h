#pragma once
// The manager of saved wide-area connections: the connection book in a tree,
// edited through the cards; a double-click hands the chosen entry's values
// back to the channel dialog.
#include <string>
#include <vector>

#include <QDialog>

#include <tallygate/Json.h>

class QAction;
class QMenu;
class QToolBar;
class QTreeWidget;

namespace tallygate {

class ConnectBook;

class frmConnect : public QDialog {
    Q_OBJECT

public:
    // Loads the book from the store and builds the tree; show it modally.
    explicit frmConnect(QWidget* owner);

    // True once a double-click has handed values back.
    bool Submit = false;
    // Some of "eid", "auth_token", "client_id", "client_secret", in this
    // order; null until a double-click hands them back.
    Json Info;

    // Every way of closing ends here: the book goes back to the store.
    void done(int result) override;

protected:
    void resizeEvent(QResizeEvent* event) override;
    bool eventFilter(QObject* watched, QEvent* event) override;

private:
    void BuildToolbar();
    void BuildTree();
    void BuildMenu();
    // Runs the handler when the item is triggered, showing what it raises
    // with the procedure as source; returns the item.
    QAction* OnTrigger(QAction* item, const char* procedure, void (frmConnect::*handler)());
    void Form_Load();
    // Whether this opening may change the book: not when it could not be
    // read, since the store would then get an empty or an earlier book.
    void SetBookReadable(bool readable);

    void RefreshTree(const std::string& sSelectKey);
    void FillNodes(const std::string& sSelectKey);
    void RefreshToolbar();
    // The key of the selected node; false when none is selected.
    bool SelectedKey(std::string& key) const;
    // The key of the record a new folder or enterprise goes into; false
    // when there is none (nothing selected, or no folder above an enterprise).
    bool ContainerKey(std::string& key) const;
    // Shows the card of the type empty; when confirmed, appends a new record
    // to the owner's list (the book's "clients" for an empty owner key).
    void AddWithCard(const std::string& type, const char* listName, const std::string& ownerKey);

    void AddFolder();
    void AddEnterprise();
    void AddDeveloper();
    void ModifyItem();
    void DeleteItem();
    void Backup();
    void Restore();
    void TV_DblClick();

    ConnectBook& book_;
    bool bookLoaded_ = false;
    QToolBar* Toolbar1 = nullptr;
    QAction* newfolder = nullptr;
    QAction* newenterprise = nullptr;
    // Everything else that changes the book or its backup.
    std::vector<QAction*> bookCommands_;
    QTreeWidget* TV = nullptr;
    QMenu* mnu_Opt = nullptr;
};

}  // namespace tallygate
