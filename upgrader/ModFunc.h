#pragma once

#include <QString>

#include <functional>

// Small routines of the update run: downloads, waiting without freezing the
// window, XML values and message boxes.
namespace ModFunc {

// Downloads sUrl into sLocalFile, bypassing caches. The file is replaced only
// when the whole download succeeded (HTTP errors count as failures). A
// download that passes iMaxBytes is broken off and leaves nothing behind.
bool DownloadFile(const QString& sUrl, const QString& sLocalFile, qint64 iMaxBytes);

// Keeps pending window events running until bDone() is true.
void PumpEventsUntil(const std::function<bool()>& bDone);
void Delay(int iMilliseconds);

// Text of the first child element named sNode of the document's root; empty
// when the file, the root or the element is missing or the file is no XML.
// The file is read once from start to end, in time linear in its size
// however deeply it nests.
QString GetXmlVal(const QString& sXmlFile, const QString& sNode);

// A modal message box with an OK button.
void MsgBox(const QString& sText, const QString& sTitle);

}  // namespace ModFunc
