#include "platform/kde/kwin_clipboard.h"

#include <fcntl.h>
#include <poll.h>
#include <sys/ioctl.h>
#include <unistd.h>
#include <wayland-client.h>

#include <algorithm>
#include <cerrno>
#include <chrono>
#include <string_view>
#include <thread>

#include "platform/wayland/wayland_connection.h"
#include "wlr-data-control-unstable-v1-client-protocol.h"

namespace inputagent {

namespace {

using Clock = std::chrono::steady_clock;

// How long the agent waits for an application to ask for the text it
// offered (a window that takes no paste never asks), for the owner of the
// user's clipboard to hand it over, and for a reader to take what the agent
// sends.  Applications answer within milliseconds; the rest is margin for a
// loaded machine.
constexpr std::chrono::milliseconds kTakeTimeout(3000);
constexpr std::chrono::milliseconds kReadTimeout(1000);
constexpr std::chrono::milliseconds kWriteTimeout(2000);

// How long a window that has read all of a paste gets to see the end of it
// before the clipboard changes again.  GTK 3 reads a paste asynchronously
// and drops a read still under way when the clipboard's owner changes: the
// agent gives the user's content back only once the reader has taken every
// byte, and this long after.
constexpr std::chrono::milliseconds kPasteGrace(300);

// Pseudo-types of X selections that toolkits list as if they were types of
// the content: none of them is the content.
constexpr std::string_view kNotContent[] = {"SAVE_TARGETS", "TARGETS",
                                            "MULTIPLE", "TIMESTAMP"};

// The types of plain text that toolkits ask for.
constexpr const char* kTextTypes[] = {"text/plain;charset=utf-8", "UTF8_STRING",
                                      "text/plain"};

int millisecondsUntil(Clock::time_point deadline) {
  const auto left = std::chrono::duration_cast<std::chrono::milliseconds>(
      deadline - Clock::now());
  return left.count() > 0 ? static_cast<int>(left.count()) : 0;
}

// Writes all of `bytes` to `fd`, waits until the reader has taken them,
// then closes it; gives up on a reader that takes nothing until the
// deadline.
void writeAll(int fd, const std::string& bytes) {
  const int flags = fcntl(fd, F_GETFL);
  if (flags >= 0) fcntl(fd, F_SETFL, flags | O_NONBLOCK);
  const auto deadline = Clock::now() + kWriteTimeout;
  size_t done = 0;
  while (done < bytes.size()) {
    const ssize_t n = write(fd, bytes.data() + done, bytes.size() - done);
    if (n > 0) {
      done += static_cast<size_t>(n);
      continue;
    }
    if (n < 0 && errno == EINTR) continue;
    if (n < 0 && errno != EAGAIN) break;
    pollfd ready{fd, POLLOUT, 0};
    if (poll(&ready, 1, millisecondsUntil(deadline)) <= 0) break;
  }
  // A pipe tells how much of it is unread, at either end.
  int unread = 0;
  while (done == bytes.size() && ioctl(fd, FIONREAD, &unread) == 0 &&
         unread > 0 && Clock::now() < deadline) {
    std::this_thread::sleep_for(std::chrono::milliseconds(1));
  }
  close(fd);
}

// Everything `fd` gives until its end, or nothing when it does not end
// before the deadline.
std::optional<std::string> readAll(int fd, Clock::time_point deadline) {
  std::string bytes;
  for (;;) {
    pollfd ready{fd, POLLIN, 0};
    const int polled = poll(&ready, 1, millisecondsUntil(deadline));
    if (polled < 0 && errno == EINTR) continue;
    if (polled <= 0) return std::nullopt;
    char buffer[1 << 16];
    const ssize_t n = read(fd, buffer, sizeof buffer);
    if (n < 0 && (errno == EINTR || errno == EAGAIN)) continue;
    if (n < 0) return std::nullopt;
    if (n == 0) return bytes;
    bytes.append(buffer, static_cast<size_t>(n));
  }
}

}  // namespace

// A content the agent puts on the clipboard, served in each of its types.
struct KwinClipboard::Source {
  KwinClipboard* owner = nullptr;
  zwlr_data_control_source_v1* source = nullptr;
  Content content;
  int served = 0;

  ~Source() { zwlr_data_control_source_v1_destroy(source); }
};

// A content another client put on the clipboard, with its types.
struct KwinClipboard::Offer {
  zwlr_data_control_offer_v1* offer = nullptr;
  std::vector<std::string> types;

  ~Offer() { zwlr_data_control_offer_v1_destroy(offer); }
};

KwinClipboard::KwinClipboard(WaylandConnection& connection)
    : connection_(connection) {
  if (connection_.seat() == nullptr) return;
  manager_ = static_cast<zwlr_data_control_manager_v1*>(
      connection_.bindGlobal(zwlr_data_control_manager_v1_interface, 1));
  if (manager_ == nullptr) return;
  device_ = zwlr_data_control_manager_v1_get_data_device(manager_,
                                                         connection_.seat());
  static constexpr zwlr_data_control_offer_v1_listener kOfferListener = {
      .offer =
          [](void* data, zwlr_data_control_offer_v1*, const char* type) {
            static_cast<Offer*>(data)->types.emplace_back(type);
          },
  };
  static constexpr zwlr_data_control_device_v1_listener kDeviceListener = {
      .data_offer =
          [](void* data, zwlr_data_control_device_v1*,
             zwlr_data_control_offer_v1* offer) {
            auto* self = static_cast<KwinClipboard*>(data);
            auto made = std::make_unique<Offer>();
            made->offer = offer;
            zwlr_data_control_offer_v1_add_listener(offer, &kOfferListener,
                                                    made.get());
            self->offers_.push_back(std::move(made));
          },
      .selection =
          [](void* data, zwlr_data_control_device_v1*,
             zwlr_data_control_offer_v1* offer) {
            auto* self = static_cast<KwinClipboard*>(data);
            // Every offer but the new selection is done with.
            std::erase_if(self->offers_, [offer](const auto& each) {
              return each->offer != offer;
            });
            self->selection_ =
                self->offers_.empty() ? nullptr : self->offers_.front().get();
          },
      .finished = [](void*, zwlr_data_control_device_v1*) {},
      .primary_selection = [](void*, zwlr_data_control_device_v1*,
                              zwlr_data_control_offer_v1*) {},
  };
  zwlr_data_control_device_v1_add_listener(device_, &kDeviceListener, this);
}

KwinClipboard::~KwinClipboard() {
  sources_.clear();
  offers_.clear();
  if (device_ != nullptr) zwlr_data_control_device_v1_destroy(device_);
  if (manager_ != nullptr) zwlr_data_control_manager_v1_destroy(manager_);
}

KwinClipboard::Content KwinClipboard::readSelection() {
  Content content;
  // The agent's own source holds the selection: its content is known.
  if (!sources_.empty()) return sources_.back()->content;
  if (selection_ == nullptr) return content;
  for (const std::string& type : selection_->types) {
    const bool known =
        std::any_of(content.begin(), content.end(),
                    [&type](const auto& each) { return each.first == type; });
    if (known || std::find(std::begin(kNotContent), std::end(kNotContent),
                           type) != std::end(kNotContent)) {
      continue;
    }
    const auto deadline = Clock::now() + kReadTimeout;
    int ends[2];
    if (pipe2(ends, O_CLOEXEC) != 0) break;
    zwlr_data_control_offer_v1_receive(selection_->offer, type.c_str(),
                                       ends[1]);
    connection_.flush();
    close(ends[1]);
    std::optional<std::string> bytes = readAll(ends[0], deadline);
    close(ends[0]);
    if (bytes) content.emplace_back(type, std::move(*bytes));
  }
  return content;
}

void KwinClipboard::setSelection(Content content) {
  static constexpr zwlr_data_control_source_v1_listener kSourceListener = {
      .send =
          [](void* data, zwlr_data_control_source_v1*, const char* type,
             int32_t fd) {
            auto* source = static_cast<Source*>(data);
            const std::string_view wanted(type);
            std::string bytes;
            for (const auto& [each, value] : source->content) {
              if (each == wanted) bytes = value;
            }
            writeAll(fd, bytes);
            ++source->served;
          },
      .cancelled =
          [](void* data, zwlr_data_control_source_v1*) {
            // Another content took the clipboard's place.
            auto* source = static_cast<Source*>(data);
            std::erase_if(source->owner->sources_, [source](const auto& each) {
              return each.get() == source;
            });
          },
  };
  auto source = std::make_unique<Source>();
  source->owner = this;
  source->content = std::move(content);
  source->source = zwlr_data_control_manager_v1_create_data_source(manager_);
  for (const auto& [type, value] : source->content) {
    zwlr_data_control_source_v1_offer(source->source, type.c_str());
  }
  zwlr_data_control_source_v1_add_listener(source->source, &kSourceListener,
                                           source.get());
  zwlr_data_control_device_v1_set_selection(device_, source->source);
  sources_.push_back(std::move(source));
}

bool KwinClipboard::offer(const std::string& text) {
  if (device_ == nullptr || !connection_.usable()) return false;
  // What the clipboard holds now: another client may have taken it from
  // the agent's source since the last command.
  if (!kept_ && connection_.roundtrip()) kept_ = readSelection();
  Content content;
  for (const char* type : kTextTypes) content.emplace_back(type, text);
  setSelection(std::move(content));
  // The selection is the text's once the compositor has handled the
  // request: it has told the focused window so before any later key.
  return connection_.roundtrip();
}

bool KwinClipboard::waitTaken() {
  if (sources_.empty()) return false;
  const Source* offered = sources_.back().get();
  const auto deadline = Clock::now() + kTakeTimeout;
  for (;;) {
    connection_.readEvents();
    // A source that was replaced meanwhile is gone from the list.
    if (sources_.empty() || sources_.back().get() != offered) return false;
    if (offered->served > 0) {
      std::this_thread::sleep_for(kPasteGrace);
      return true;
    }
    connection_.flush();
    if (!connection_.awaitEvents(deadline)) return false;
  }
}

void KwinClipboard::restore() {
  if (!kept_) return;
  if (kept_->empty()) {
    zwlr_data_control_device_v1_set_selection(device_, nullptr);
    // No source of the agent's holds the selection now.
    sources_.clear();
  } else {
    setSelection(std::move(*kept_));
  }
  kept_.reset();
  connection_.flush();
}

}  // namespace inputagent
