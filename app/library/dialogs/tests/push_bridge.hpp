#pragma once
// The bridge over the back-end double for the sheet's pushes to the publishing
// site: every "update_published_track" held until `release`, its requests read
// back from the double's record.

#include <nlohmann/json.hpp>

#include <memory>
#include <string>
#include <vector>

#include "backend_rig.hpp"
#include "velkor/backend/backend_view_model.hpp"
#include "velkor/backend/download_manager.hpp"
#include "velkor/foundation/scheduler.hpp"
#include "velkor/foundation/toast_manager.hpp"

namespace velkor::library::dialogs::push_rig {

struct PushBridge {
    backend::testing::DoubleRig fake{"on update_published_track hold\n"
                                     "on update_published_track result {}\n"};
    QTemporaryDir home;
    foundation::VirtualScheduler clock;
    foundation::ToastManager toasts{foundation::random_uuid_source(), &clock};
    std::unique_ptr<backend::DownloadManager> downloads;
    std::unique_ptr<backend::BackendViewModel> vm;

    PushBridge() {
        downloads = std::make_unique<backend::DownloadManager>(home.path().toStdString(), &clock);
        vm = std::make_unique<backend::BackendViewModel>(backend::BackendViewModel::Seams{
            backend::testing::double_host(fake, home.path().toStdString()), &clock, &toasts,
            downloads.get()});
        vm->start({});
        EXPECT_TRUE(backend::testing::wait_until([&] { return vm->hasClient(); }));
    }
    // The parameters of every push the double has read, in order.
    std::vector<nlohmann::json> pushes() const {
        std::vector<nlohmann::json> out;
        for (const auto& l : fake.input()) {
            const auto r = nlohmann::json::parse(l);
            if (r.value("method", "") == "update_published_track")
                out.push_back(r.value("params", nlohmann::json()));
        }
        return out;
    }
    // After a request sent now has been answered, every earlier one has been read.
    void drain() { backend::testing::wait_for(vm->call("probe", std::nullopt, 10)); }
    void release() { backend::testing::wait_for(vm->call("__release", std::nullopt, 10)); }
};

}  // namespace velkor::library::dialogs::push_rig
