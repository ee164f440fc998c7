#pragma once
// The update site for a test: a local HTTPS server that the update fetches
// use and trust while the object lives. Header only: its users link checking.
#include "HttpServer.h"
#include "checking/UpdatesInfo.h"
#include "records/HttpDownload.h"

namespace testsupport {

class UpdateSite : public HttpsServer {
public:
    UpdateSite() {
        checking::SetUpdateSiteUrl(Url(""));
        records::SetUpdateCaFileForTests(CaFile());
    }
    ~UpdateSite() {
        checking::SetUpdateSiteUrl("");
        records::SetUpdateCaFileForTests("");
    }
    UpdateSite(const UpdateSite&) = delete;
    UpdateSite& operator=(const UpdateSite&) = delete;
};

}  // namespace testsupport
