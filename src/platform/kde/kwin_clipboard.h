// The clipboard, through wlr data control, which KWin offers to every
// client: the agent's route for text that keys cannot type on KWin, which
// takes no keymap from its clients.

#pragma once

#include <cstdint>
#include <memory>
#include <optional>
#include <string>
#include <utility>
#include <vector>

struct zwlr_data_control_manager_v1;
struct zwlr_data_control_device_v1;
struct zwlr_data_control_offer_v1;
struct zwlr_data_control_source_v1;

namespace inputagent {

class WaylandConnection;

/// Sets the seat's clipboard, and keeps what the user had there so that it
/// can be given back.  Transfers from the agent's sources are served as
/// their requests are read, during commands and between them.
class KwinClipboard {
 public:
  /// Binds the manager and the seat's device; does nothing when the
  /// compositor offers no data control.
  explicit KwinClipboard(WaylandConnection& connection);
  ~KwinClipboard();
  KwinClipboard(const KwinClipboard&) = delete;
  KwinClipboard& operator=(const KwinClipboard&) = delete;

  /// Whether the clipboard can be set.
  bool exists() const { return device_ != nullptr; }

  /// Makes `text` the clipboard's content, after keeping the user's (once,
  /// until restore()); false when it could not be set.
  bool offer(const std::string& text);

  /// Waits until an application has asked for the text offered last and
  /// has been sent all of it; false when none asked within a few seconds.
  bool waitTaken();

  /// Gives the clipboard back what it held before the first offer() since
  /// the last restore, and serves it from then on; nothing when no offer
  /// was made.
  void restore();

 private:
  struct Source;
  struct Offer;
  /// One content in every type it was offered in.
  using Content = std::vector<std::pair<std::string, std::string>>;

  /// Reads every type of the current selection; empty when there is none.
  Content readSelection();
  void setSelection(Content content);

  WaylandConnection& connection_;
  zwlr_data_control_manager_v1* manager_ = nullptr;
  zwlr_data_control_device_v1* device_ = nullptr;
  // Offers the device announced; the last one made the selection.
  std::vector<std::unique_ptr<Offer>> offers_;
  Offer* selection_ = nullptr;
  // The agent's sources while they own, or may own, the selection.
  std::vector<std::unique_ptr<Source>> sources_;
  // The user's clipboard while the agent's text replaces it.
  std::optional<Content> kept_;
};

}  // namespace inputagent
