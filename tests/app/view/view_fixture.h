// A loaded document for the view's tests: the repair tests' documents with
// the file's rate filled in, and the controls at their start-up state.
#pragma once

#include <memory>
#include <vector>

#include "../repair/document_fixture.h"
#include "app/settings/parameters.h"

namespace vmtest {

inline std::unique_ptr<vm::TSession> ViewDocument(const std::vector<std::vector<float>>& channels) {
    auto session = Document(channels);
    session->CurrentFile->ChannelInfo.freq = Rate;
    session->CurrentFile->ChannelInfo.chans = uint32_t(channels.size());
    return session;
}

inline void Select(vm::TSession& session, const vm::TSamplePoints& record) {
    vm::TVorimendStream& stream = *session.CurrentFile->Streams[size_t(session.SelectedChannel)];
    stream.Distortions->Add(record);
    session.DistortionIndex = stream.Distortions->Count() - 1;
}

}  // namespace vmtest
