#pragma once
// The channel dialog: the user picks the channel, enters its connection
// data, fetches the account sets (and on the wide-area channel the products
// of the routing service), and confirms. CSync::ShowCfg shows it.
//
// The window is built anew at each opening; what outlives it (the lists of
// the last lookups, the chosen account set, the dialog's own CSync) is kept
// per thread.
#include <array>
#include <string>

#include <QDialog>

#include <tallygate/Json.h>

class QCheckBox;
class QComboBox;
class QGroupBox;
class QLabel;
class QLineEdit;
class QPushButton;
class QToolButton;

namespace tallygate {

class CData;

class frmSelChannel : public QDialog {
    Q_OBJECT

public:
    // Loads the settings from the store and fills the window; a store that
    // cannot be read raises tallygate::Error.
    frmSelChannel();
    ~frmSelChannel() override;

    // True only when this opening ended with 确定.
    bool Submit() const;
    // The routing service's product list of this opening (null before a lookup).
    const Json& ProductList() const;
    // The account sets of the last reload (null when none came back).
    const Json& AcctList() const;
    // "FDBName" of the account set the lists show: the saved AccountDB from
    // the thread's first opening, then the one chosen or confirmed last.
    const std::string& AcctDB() const;

    // Whether the calling thread has the dialog open.
    static bool IsOpen();

protected:
    bool eventFilter(QObject* watched, QEvent* event) override;
    void showEvent(QShowEvent* event) override;
    void moveEvent(QMoveEvent* event) override;

private:
    struct State;
    static State& ThreadState();

    void BuildWindow();
    QGroupBox* AddFrame(int channel, const QString& caption, int height);
    void AddLabel(QGroupBox* frame, const QString& text, int top);
    void PlaceField(QGroupBox* frame, QWidget* field, const QString& label, int top, int width);
    void AddMaskedPair(QGroupBox* frame, QLineEdit*& entry, const QString& name, const QString& label, int top);
    void ConnectHandlers();
    void Open();

    void ChannelChanged();
    void FitOuterHeight();
    CData BuildSettings() const;
    bool ApplySettings(bool bSave);
    void ReloadAccts(int channel);
    void ShowAcctDB();
    void AccountChosen(const QComboBox* list, int index);
    void ProductChosen(int index);
    void GetRouter();
    void PortEntered();
    void ConnectClicked();
    void OkClicked();

    State& state_;
    bool busy_ = false;  // a reload or lookup is waiting for its answer
    int labelCount_ = 0;
    int outerHeight_ = 0;  // pixels, frame included

    QComboBox* cboChannel_ = nullptr;
    std::array<QGroupBox*, 3> Frame1_{};
    std::array<QComboBox*, 3> cboAcctName_{};
    std::array<QCheckBox*, 3> chkAsync_{};
    QLineEdit* txtDBSvrIP_ = nullptr;
    QLineEdit* txtAPISvrIP_ = nullptr;
    QLineEdit* txtAPISvrPort_ = nullptr;
    QComboBox* cboeid_ = nullptr;
    QToolButton* imgConnect_ = nullptr;
    QLineEdit* txtclient_id_ = nullptr;
    QLineEdit* txtclient_secret_ = nullptr;
    QLineEdit* txtauth_token_ = nullptr;
    QComboBox* cboProd_ = nullptr;
    QCheckBox* chkEncrypt_ = nullptr;
    QPushButton* cmdOK_ = nullptr;
    QPushButton* cmdCancel_ = nullptr;
};

}  // namespace tallygate
