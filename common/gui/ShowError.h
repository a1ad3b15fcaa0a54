#pragma once
// The warning box of the library's dialogs and of the tool.
#include <functional>
#include <string>

namespace tallygate {

// Completes both texts in the caller's variables and shows them:
// - an empty sMsg becomes the description of the error being handled (the
//   exception of the enclosing catch block; empty when there is none);
// - a non-empty sMsg, while an error is being handled, becomes that
//   description, CR LF and the old sMsg;
// - a non-empty sSource becomes "来源：" followed by it.
// The box (exclamation icon, OK button, title "提示信息", owned by the
// active window) shows sMsg, CR LF and sSource, and returns when closed.
// Sources are written project.window.procedure.
void ShowError(std::string& sMsg, std::string& sSource);

// For fixed texts: the same box, the caller keeps nothing.
void ShowError(const std::string& sMsg, const std::string& sSource = {});

// Runs a window's handler so that nothing it raises reaches Qt's event loop:
// an exception is shown with ShowError (its description and the source).
void RunShowingErrors(const std::string& sSource, const std::function<void()>& work);

}  // namespace tallygate
