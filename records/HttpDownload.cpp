/*
 * Streams the body of a web address into a file block by block as it arrives. HttpDownload fills
 * the client options in a fixed order: time limits, the proxy of the settings, the event pump on
 * the main thread, and last the caller's rules, which can therefore replace what was set before.
 * UpdateDownload takes the same path, with ApplyUpdateFetchRules as those rules. Success needs
 * both a good HTTP result and a file stream that is still good after closing.
 */
#include "records/HttpDownload.h"

#include "platform/Events.h"
#include "platform/Hooks.h"
#include "platform/Stream.h"
#include "platform/StringTable.h"
#include "platform/TestSeam.h"
#include "records/CommonProcs.h"
#include "records/RecordTexts.h"
#include "records/Settings.h"

namespace records {

int HttpDownloadTimeoutMs() { return platform::IsMainThread() ? 60000 : 10000; }

void ApplyProxySettings(platform::THttpOptions& client) {
    TSettings settings;
    if (!settings.GetUseProxy()) return;
    client.Proxy.Host = settings.GetProxyServer();
    client.Proxy.Port = settings.GetProxyPort();
    if (settings.GetProxyAuthentication()) {
        client.Proxy.Authenticate = true;
        client.Proxy.Username = settings.GetProxyUsername();
        client.Proxy.Password = settings.GetProxyPassword();
    }
}

void ApplyUpdateFetchRules(platform::THttpOptions& client, int64_t maxBytes) {
    client.HttpsOnly = true;
    client.MaxBytes = maxBytes;
    if (const auto seam = platform::InstalledTestSeam()) client.CaFile = seam->UpdateCaFile;
}

bool UpdateDownload(const std::string& address, const std::string& fileName, int64_t maxBytes) {
    return HttpDownload(address, fileName,
                        [maxBytes](platform::THttpOptions& client) { ApplyUpdateFetchRules(client, maxBytes); });
}

bool HttpDownload(const std::string& address, const std::string& fileName,
                  const std::function<void(platform::THttpOptions&)>& rules) {
    const bool mainThread = platform::IsMainThread();
    platform::THttpOptions client;
    client.ReadTimeoutMs = HttpDownloadTimeoutMs();
    // Connecting gets the same limit as reading: 10 seconds on a worker, 60 on the main thread.
    client.ConnectTimeoutMs = client.ReadTimeoutMs;
    ApplyProxySettings(client);
    // A download on the main thread (the user's update commands) keeps the
    // window painted and the workers' calls served while it waits on the net.
    if (mainThread) client.Idle = [] { platform::ProcessMessages(); };
    if (rules) rules(client);

    // Opened before the request, so a target that cannot be created raises without asking the
    // network. An existing file is therefore already emptied when the fetch fails.
    platform::TFileStream file;
    if (!file.Open(fileName, platform::TOpenMode::Create))
        throw EFCreateError(platform::FmtLoadStr(sCannotCreateFile, {fileName}));

    TBusyCursorScope busy(mainThread);
    platform::THttpResult result = platform::HttpGet(address, client, [&file](const char* data, size_t size) {
        return file.WriteBytes(data, size);
    });
    file.Close();
    return result.Ok() && file.Good();
}

}  // namespace records
