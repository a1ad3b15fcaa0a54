#include "ModFunc.h"

#include <QCoreApplication>
#include <QDomDocument>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>

#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <thread>

namespace ModFunc {

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

size_t WriteToFile(char* data, size_t size, size_t count, void* file)
{
    const auto bytes = static_cast<qint64>(size * count);
    return static_cast<QSaveFile*>(file)->write(data, bytes) == bytes ? size * count : 0;
}

bool Fetch(const QString& sUrl, QSaveFile& file)
{
    CurlHandle curl(curl_easy_init(), &curl_easy_cleanup);
    if (!curl) return false;
    // Ask every cache on the way for a fresh copy: an update must never be
    // decided on a stale description.
    HeaderList headers(curl_slist_append(nullptr, "Cache-Control: no-cache"), &curl_slist_free_all);
    curl_slist_append(headers.get(), "Pragma: no-cache");
    const QByteArray url = sUrl.toUtf8();
    curl_easy_setopt(curl.get(), CURLOPT_URL, url.constData());
    curl_easy_setopt(curl.get(), CURLOPT_HTTPHEADER, headers.get());
    curl_easy_setopt(curl.get(), CURLOPT_FOLLOWLOCATION, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_FAILONERROR, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_NOSIGNAL, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_CONNECTTIMEOUT, 30L);
    // A stalled server must not keep the run waiting for ever.
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_LIMIT, 1L);
    curl_easy_setopt(curl.get(), CURLOPT_LOW_SPEED_TIME, 60L);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &file);
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

}  // namespace

bool DownloadFile(const QString& sUrl, const QString& sLocalFile)
{
    if (sUrl.isEmpty()) return false;
    QSaveFile file(sLocalFile);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!Fetch(sUrl, file)) {
        file.cancelWriting();
        return false;
    }
    if (!file.commit()) return false;
    return QFile(sLocalFile).open(QIODevice::ReadOnly);
}

void PumpEventsUntil(const std::function<bool()>& bDone)
{
    while (!bDone()) {
        QCoreApplication::processEvents();
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
}

void Delay(int iMilliseconds)
{
    const auto until = std::chrono::steady_clock::now() + std::chrono::milliseconds(iMilliseconds);
    PumpEventsUntil([until] { return std::chrono::steady_clock::now() >= until; });
}

QString GetXmlVal(const QString& sXmlFile, const QString& sNode)
{
    QFile file(sXmlFile);
    if (!file.open(QIODevice::ReadOnly)) return {};
    QDomDocument doc;
    if (!doc.setContent(&file)) return {};
    return doc.documentElement().firstChildElement(sNode).text();
}

void MsgBox(const QString& sText, const QString& sTitle)
{
    QMessageBox box(QMessageBox::NoIcon, sTitle, sText, QMessageBox::Ok);
    box.exec();
}

}  // namespace ModFunc
