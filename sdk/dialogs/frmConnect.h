#pragma once
#include <QDialog>

#include <tallygate/Json.h>

namespace tallygate {

class frmConnect : public QDialog {
    Q_OBJECT

public:
    explicit frmConnect(QWidget* owner);

    bool Submit = false;
    Json Info;
};

}  // namespace tallygate
