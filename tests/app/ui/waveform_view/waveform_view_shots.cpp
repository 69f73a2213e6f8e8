// Saves pictures of the waveform view with a loaded stereo recording, a
// click selected and its fix preview, on both pages, zoomed out and zoomed
// in to single samples. Run it under an X server (xvfb-run) with the folder
// for the PNGs as its argument.
#include <QPixmap>
#include <cstdio>
#include <cstdlib>
#include <string>

#include "browsing_host.h"
#include "view_fixture.h"

namespace {

void Save(vmtest::BrowsingHost& host, const std::string& folder, const char* name) {
    QApplication::processEvents();
    const std::string path = folder + "/" + name + ".png";
    if (!host.window.grab().save(QString::fromStdString(path)))
        std::fprintf(stderr, "could not write %s\n", path.c_str());
    else
        std::printf("%s\n", path.c_str());
}

// A recording with a burst of clicks on the left channel.
std::vector<float> WithClick(std::vector<float> samples, size_t at, size_t length) {
    for (size_t i = 0; i < length; ++i) samples[at + i] += (i % 2 ? -0.6f : 0.7f);
    return samples;
}

}  // namespace

int main(int argc, char** argv) {
    // Shown on the X server it runs under, not headless as the tests.
    if (std::getenv("DISPLAY")) setenv("QT_QPA_PLATFORM", "xcb", 0);
    const std::string folder = argc > 1 ? argv[1] : ".";
    const size_t frames = 10 * vmtest::Rate;
    const auto left = WithClick(vmtest::Music(frames, 1), 220'500, 40);
    auto session = vmtest::ViewDocument({left, vmtest::Music(frames, 2)});
    session->CurrentFile->Streams[0]->Distortions->Add(vmtest::Stretch(left, 220'500, 220'540));
    session->CurrentFile->Streams[0]->Distortions->Add(vmtest::Stretch(left, 300'000, 300'010));
    vmtest::BrowsingHost host(*session, 1182, 430);
    host.window.setWindowTitle("Waveform view");
    host.view->ResetView(int64_t(frames));
    Save(host, folder, "view-empty-selection-whole-file");

    host.controls.ButtonNextDistortion->click();
    Save(host, folder, "distortions-shown");
    // The whole file with the selection's lines (its preview is too narrow
    // to see at this zoom).
    host.view->Viewport().SetPosition(0);
    host.view->ResetView(int64_t(frames));
    Save(host, folder, "distortions-zoomed-out");

    host.controls.ButtonPreviousDistortion->click();
    host.controls.ButtonNextDistortion->click();
    host.controls.ButtonPreviousDistortion->click();
    // Wheel notches over the click's start until single samples show.
    const int column = int((220'500 - host.view->Viewport().State().ViewStartSample) *
                           host.view->ImageWidth() / host.view->Viewport().State().ViewSamples);
    while (host.view->Viewport().State().ViewSamples > 120)
        host.view->Viewport().Wheel(120, column, host.view->ImageWidth());
    Save(host, folder, "distortions-single-samples");

    host.parameters.SetChecked(vm::TParameter::RECONSTRUCT_SKIPPING_PART, true);
    host.parameters.SetChecked(vm::TParameter::ALL_CHANNELS_AT_ONCE, true);
    host.controls.PageControl->setCurrentIndex(int(vm::TPage::SkipSilencesFixer));
    host.controls.Button12->click();
    host.controls.Button13->click();
    Save(host, folder, "skips-shown");
    while (host.view->Viewport().State().ViewSamples > 120)
        host.view->Viewport().Wheel(120, host.view->ImageWidth() / 2, host.view->ImageWidth());
    Save(host, folder, "skips-single-samples");
    host.view->ResetView(int64_t(frames));
    Save(host, folder, "skips-zoomed-out");
    return 0;
}
