// RecordingView: the operations' view of a client without controls (ops::PlainView), which also
// records every progress it was shown, as "done/total".
#pragma once

#include <string>
#include <vector>

#include "ops/plain_view.h"

namespace testing_support {

class RecordingView : public ops::PlainView {
 public:
  explicit RecordingView(const ops::ProcessState& state) : PlainView(state) {
    onProgress = [this](int done, int total, const std::string&) {
      progress.push_back(std::to_string(done) + "/" + std::to_string(total));
    };
  }

  std::vector<std::string> progress;
};

}  // namespace testing_support
