#pragma once
// One function per window: each opens its window filled from the throw-away
// simulator and hands it to Save, which writes NAME.png. Add a window by
// writing its function and listing it in Windows().
#include <functional>
#include <string>
#include <vector>

#include <QString>
#include <QWidget>

namespace tallygate::screens {

using Save = std::function<void(QWidget* window, const QString& name)>;

struct Window {
    std::string name;
    std::function<void(const Save&)> shoot;
};

std::vector<Window> Windows();
// The connection manager and its cards (ConnectScreens.cpp).
std::vector<Window> ConnectBookWindows();

// Runs the event loop for a while, so requests, layouts and paints settle.
void Settle(int ms = 200);

}  // namespace tallygate::screens
