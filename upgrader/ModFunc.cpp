#include "ModFunc.h"

#include <QCoreApplication>
#include <QFile>
#include <QMessageBox>
#include <QSaveFile>
#include <QXmlStreamReader>

#include <chrono>
#include <curl/curl.h>
#include <memory>
#include <thread>

namespace ModFunc {

namespace {

using CurlHandle = std::unique_ptr<CURL, decltype(&curl_easy_cleanup)>;
using HeaderList = std::unique_ptr<curl_slist, decltype(&curl_slist_free_all)>;

struct Sink {
    QSaveFile& file;
    qint64 room;
};

// Returning less than was given makes libcurl break the transfer off.
size_t WriteToFile(char* data, size_t size, size_t count, void* target)
{
    auto* sink = static_cast<Sink*>(target);
    const auto bytes = static_cast<qint64>(size * count);
    if (bytes > sink->room) return 0;
    sink->room -= bytes;
    return sink->file.write(data, bytes) == bytes ? size * count : 0;
}

bool Fetch(const QString& sUrl, QSaveFile& file, qint64 iMaxBytes)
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
    // A declared length over the limit ends the transfer before its body;
    // without one, the sink stops it once the limit is passed.
    curl_easy_setopt(curl.get(), CURLOPT_MAXFILESIZE_LARGE, static_cast<curl_off_t>(iMaxBytes));
    Sink sink{file, iMaxBytes};
    curl_easy_setopt(curl.get(), CURLOPT_WRITEFUNCTION, &WriteToFile);
    curl_easy_setopt(curl.get(), CURLOPT_WRITEDATA, &sink);
    return curl_easy_perform(curl.get()) == CURLE_OK;
}

}  // namespace

bool DownloadFile(const QString& sUrl, const QString& sLocalFile, qint64 iMaxBytes)
{
    if (sUrl.isEmpty()) return false;
    QSaveFile file(sLocalFile);
    if (!file.open(QIODevice::WriteOnly)) return false;
    if (!Fetch(sUrl, file, iMaxBytes)) {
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
    // A stream rather than a document tree: the description is outside
    // input, and a tree of deeply nested elements takes far more than
    // linear time to build. Only children of the root (depth 2) can match.
    QXmlStreamReader xml(&file);
    // Element names are matched as written, prefixes included.
    xml.setNamespaceProcessing(false);
    QString text;
    int depth = 0;
    int matchDepth = 0;
    bool found = false;
    while (!xml.atEnd()) {
        switch (xml.readNext()) {
        case QXmlStreamReader::StartElement:
            if (++depth == 2 && !found && xml.qualifiedName() == sNode) matchDepth = depth;
            break;
        case QXmlStreamReader::EndElement:
            if (depth-- == matchDepth) matchDepth = 0, found = true;
            break;
        case QXmlStreamReader::Characters:
            if (matchDepth > 0) text += xml.text();
            break;
        default:
            break;
        }
    }
    // Like a document, the whole file must be well-formed to count.
    return xml.hasError() || !found ? QString() : text;
}

void MsgBox(const QString& sText, const QString& sTitle)
{
    QMessageBox box(QMessageBox::NoIcon, sTitle, sText, QMessageBox::Ok);
    box.exec();
}

}  // namespace ModFunc
