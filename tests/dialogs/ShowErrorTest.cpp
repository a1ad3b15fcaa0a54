#include <stdexcept>
#include <string>

#include <QApplication>
#include <QDialog>
#include <gtest/gtest.h>

#include "ModalDriver.h"
#include "ShowError.h"

namespace tallygate {
namespace {

using test::ModalDriver;

struct ShowErrorCase {
    std::string msg;
    bool handling;  // called inside a catch block
    std::string source;
    std::string wantMsg;
    std::string wantSource;
};

TEST(ShowError, CompletesTheCallersTextsAndShowsThemInAWarningBox) {
    const std::string error = "存储无法写入";
    const ShowErrorCase cases[] = {
        {"", false, "", "", ""},
        {"", false, "Tallygate.frmSelChannel.ReloadAccts", "", "来源：Tallygate.frmSelChannel.ReloadAccts"},
        {"", true, "", error, ""},
        {"", true, "A.b.c", error, "来源：A.b.c"},
        {"没有可选产品！", false, "", "没有可选产品！", ""},
        {"没有可选产品！", false, "A.b.c", "没有可选产品！", "来源：A.b.c"},
        {"没有可选产品！", true, "", error + "\r\n没有可选产品！", ""},
        {"没有可选产品！", true, "A.b.c", error + "\r\n没有可选产品！", "来源：A.b.c"},
    };
    for (const ShowErrorCase& c : cases) {
        SCOPED_TRACE(c.msg + " | " + std::to_string(c.handling) + " | " + c.source);
        std::string msg = c.msg;
        std::string source = c.source;
        ModalDriver driver;
        if (c.handling) {
            try {
                throw std::runtime_error(error);
            } catch (const std::exception&) {
                ShowError(msg, source);
            }
        } else {
            ShowError(msg, source);
        }
        EXPECT_EQ(msg, c.wantMsg);
        EXPECT_EQ(source, c.wantSource);
        ASSERT_EQ(driver.boxes().size(), 1u);
        const ModalDriver::Box& box = driver.boxes().front();
        EXPECT_EQ(box.title.toStdString(), "提示信息");
        EXPECT_EQ(box.icon, QMessageBox::Warning);
        EXPECT_EQ(box.text.toStdString(), c.wantMsg + "\r\n" + c.wantSource);
    }
}

TEST(ShowError, FixedTextsShowTheSameBoxOwnedByTheActiveWindow) {
    QDialog owner;
    owner.setObjectName("frmOwner");
    owner.show();
    owner.activateWindow();
    QApplication::setActiveWindow(&owner);
    ModalDriver driver;
    try {
        throw std::runtime_error("无法连接");
    } catch (const std::exception&) {
        ShowError("", "Tallygate.frmSelChannel.cmdOK_Click");
    }
    ASSERT_EQ(driver.boxes().size(), 1u);
    EXPECT_EQ(driver.boxes().front().text.toStdString(), "无法连接\r\n来源：Tallygate.frmSelChannel.cmdOK_Click");
    EXPECT_EQ(driver.boxes().front().owner, "frmOwner");
}

}  // namespace
}  // namespace tallygate
