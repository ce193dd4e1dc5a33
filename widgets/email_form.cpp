#include "widgets/email_form.h"

#include "shell/elements.h"

namespace tonvika {
namespace {

constexpr std::string_view kForbidden = "!#$%^&*()+=:;{}[]|\\/<>?,\"'`~";
static_assert(kForbidden.size() == 28);

// No mail system takes a longer address; one of 10,000 characters would only fail later, at the
// server's size limit, as a failed sending.
constexpr std::size_t kMaxAddressCharacters = 254;

bool contains(std::string_view text, char c) { return text.find(c) != std::string_view::npos; }

std::size_t characterCount(std::string_view utf8) {
  return static_cast<std::size_t>(std::count_if(utf8.begin(), utf8.end(), [](char c) {
    return (static_cast<unsigned char>(c) & 0xC0) != 0x80;  // continuation bytes are no character
  }));
}

}  // namespace

bool passesAddressCheck(std::string_view text) {
  if (characterCount(text) > kMaxAddressCharacters) return false;
  if (text.find_first_of(kForbidden) != std::string_view::npos) return false;
  return contains(text, '@') && contains(text, '.');
}

EmailForm::EmailForm(rt::Runtime& runtime, std::shared_ptr<rt::DisplayObject> form,
                     net::Registration& registration, const AppSettings& settings)
    : runtime_(runtime),
      form_(std::move(form)),
      registration_(registration),
      settings_(settings),
      email_txt_(element<rt::TextField>(*form_, "email_txt")),
      error_txt_(element<rt::TextField>(*form_, "error_txt")),
      error_txt1_(element<rt::TextField>(*form_, "error_txt1")),
      bt_continuar_(element(*form_, "bt_continuar")),
      onSendFailed_(std::make_shared<const net::Registration::Listener>([this] { sendFailed(); })) {
  registration_.setFailureListener(onSendFailed_);
  // The field waits for its touch: a caret before it would read as typed text, and the soft
  // keyboard would cover the screen nobody has asked to type on yet.
  email_txt_.setEditable(true);
  showPlaceholder();
  listeners_.push_back(
      email_txt_.addListener(rt::EventType::FocusIn, [this](rt::Event&) { onFocusIn(); }));
  listeners_.push_back(
      email_txt_.addListener(rt::EventType::FocusOut, [this](rt::Event&) { onFocusOut(); }));
  listeners_.push_back(bt_continuar_.addListener(rt::EventType::TouchDown,
                                                 [this](rt::Event&) { onPressContinuar(); }));
}

// A field that leaves the stage loses the focus without a word: the keyboard goes here.
EmailForm::~EmailForm() { showSoftKeyboard(false); }

void EmailForm::leave() {
  rt::Stage& stage = runtime_.stage();
  if (stage.focus() == &email_txt_) stage.setFocus(nullptr);
  showSoftKeyboard(false);
}

void EmailForm::showSoftKeyboard(bool shown) {
  if (shown == softKeyboard_) return;
  softKeyboard_ = shown;
  runtime_.device().setSoftKeyboard(shown);
}

std::string EmailForm::contactLine() const {
  return "[ envie um email para " + settings_.contactEmail + " ]";
}

void EmailForm::showPlaceholder() { email_txt_.setText(kPlaceholder); }

// The field needs the soft keyboard: it comes with the focus and goes with it.
void EmailForm::onFocusIn() {
  showSoftKeyboard(true);
  if (email_txt_.text() == kPlaceholder) email_txt_.setText("");
}

// The touch on the send button takes the focus away before the button hears of it: the field
// stays empty for that press, which then reports the empty field, and shows "Email" after it.
void EmailForm::onFocusOut() {
  showSoftKeyboard(false);
  if (!email_txt_.text().empty()) return;
  rt::Stage& stage = runtime_.stage();
  if (stage.touchHeld() && bt_continuar_.hitsContent(stage.lastTouch())) {
    placeholderAfterPress_ = true;
    return;
  }
  showPlaceholder();
}

void EmailForm::onPressContinuar() {
  error_txt_.setText("");
  error_txt1_.setText("");
  error_txt_.setText(kSending);
  const std::string address = email_txt_.text();
  if (placeholderAfterPress_) {
    placeholderAfterPress_ = false;
    showPlaceholder();
  }
  if (address.empty()) {
    error_txt_.setText(kEmpty);
    return;
  }
  if (!passesAddressCheck(address)) {
    error_txt_.setText(kInvalid);
    error_txt1_.setText(contactLine());
    return;
  }
  registration_.send(address);
}

void EmailForm::sendFailed() {
  error_txt_.setText(kSendFailed);
  error_txt1_.setText(contactLine());
}

}  // namespace tonvika
