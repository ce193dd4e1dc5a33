// widgets/email_form: the address check and the form of the version-check screen.
// The placeholder, the caret and the soft keyboard, the sending to the marketing form or the mail
// register, and what each answer does to the start-up.
#include "widgets/email_form.h"

#include <string>

#include <gtest/gtest.h>

#include "runtime/time/slide_curve.h"

#include "tests/support/app_fixture.h"
#include "tests/support/screenshot.h"

namespace tonvika::testing {
namespace {

const std::string kContact = std::string("[ envie um email para ") + settings::contactEmail + " ]";

TEST(AddressCheck, NeedsAtAndDotAndNoneOfTheForbiddenCharacters) {
  struct Case {
    std::string text;
    bool passes;
  };
  const Case cases[] = {
      {"ana@exemplo.com", true},
      {"ana @exemplo.com", true},  // blanks are not checked
      {"@.", true},                // nor the order or number of "@" and "."
      {".@", true},
      {"Email", false},  // the placeholder has no "@"
      {"ana@exemplo", false},
      {"ana.exemplo.com", false},
      {"", false},
      {"ana+1@exemplo.com", false},
      {"ana/1@exemplo.com", false},
  };
  for (const Case& c : cases) EXPECT_EQ(tonvika::passesAddressCheck(c.text), c.passes) << c.text;
}

TEST(AddressCheck, EachOfTheTwentyEightForbiddenCharactersFails) {
  const std::string forbidden = "!#$%^&*()+=:;{}[]|\\/<>?,\"'`~";
  ASSERT_EQ(forbidden.size(), 28u);
  for (char c : forbidden) {
    std::string address = std::string("ana") + c + "@exemplo.com";
    EXPECT_FALSE(tonvika::passesAddressCheck(address)) << address;
  }
  for (char c : std::string("-_@.açé09")) {
    std::string address = std::string("ana") + c + "@exemplo.com";
    EXPECT_TRUE(tonvika::passesAddressCheck(address)) << address;
  }
}

TEST(AddressCheck, AtMost254Characters) {
  const std::string domain = "@exemplo.com";  // 12 characters
  EXPECT_TRUE(tonvika::passesAddressCheck(std::string(242, 'a') + domain));
  EXPECT_FALSE(tonvika::passesAddressCheck(std::string(243, 'a') + domain));
  EXPECT_FALSE(tonvika::passesAddressCheck(std::string(10'000, 'a') + domain));
  std::string accented;
  for (int i = 0; i < 242; ++i) accented += "\u00E7";  // two bytes, one character each
  EXPECT_TRUE(tonvika::passesAddressCheck(accented + domain));
}

struct FormRun : AppRun {
  using AppRun::AppRun;
  rt::TextField& field() { return dynamic_cast<rt::TextField&>(harness.get("email_txt")); }
  // The user touches beside the field and into it, which clears it, and types the address.
  void enter(const std::string& address) {
    harness.tap("check_server_label");
    harness.tap("email_txt");
    harness.type(address);
  }
  void send() {
    harness.touchDown("bt_continuar");
    harness.touchUp("bt_continuar");
    harness.advance(0);
  }
  // An address sent and accepted while the version request still waits.
  void registerFirst() {
    enter("ana@exemplo.com");
    send();
    harness.http().respondTo(settings::path_leadForm, 200, "ok");
    harness.advance(0);
  }
  std::vector<const rt::headless::RecordedRequest*> posts() {
    std::vector<const rt::headless::RecordedRequest*> out;
    for (const auto& r : harness.http().requests())
      if (r.method == "POST") out.push_back(&r);
    return out;
  }
};

// Untouched, the field shows "Email" without a caret and asks for no keyboard; its touch
// brings the caret, and a touch elsewhere takes it away again.
TEST(EmailForm, TheFieldShowsThePlaceholderAndGetsItsCaretWithTheFocus) {
  FormRun app;
  EXPECT_EQ(app.field().text(), "Email");
  EXPECT_EQ(app.harness.stage().focus(), nullptr);
  EXPECT_FALSE(app.harness.device().softKeyboardShown());
  EXPECT_EQ(app.text("error_txt"), "");
  EXPECT_EQ(app.text("error_txt1"), "");
  auto caretColour = [&] {
    rt::Rect caret = app.field().caretRect();
    rt::Point middle =
        app.field().localToGlobal({caret.x + caret.width / 2, caret.y + caret.height / 2});
    return Screenshot(app.harness).at(middle.x, middle.y);
  };
  const std::uint32_t fieldColour = 0xFFFFFF, caret = 0x334B65;
  EXPECT_EQ(caretColour(), fieldColour) << "a caret before the field is touched";
  app.harness.tap("email_txt");
  EXPECT_EQ(caretColour(), caret);
  app.harness.type("ana@exemplo.com");
  EXPECT_EQ(caretColour(), caret);
  app.harness.tap("check_server_label");
  EXPECT_EQ(caretColour(), fieldColour);
}

TEST(EmailForm, PlaceholderGoesOnFocusAndComesBackWhenLeftEmpty) {
  FormRun app;
  app.harness.tap("check_server_label");  // focus away: the field keeps "Email"
  EXPECT_EQ(app.field().text(), "Email");
  app.harness.tap("email_txt");
  EXPECT_EQ(app.field().text(), "");
  app.harness.tap("check_server_label");
  EXPECT_EQ(app.field().text(), "Email");
  app.enter("ana@exemplo.com");
  app.harness.tap("check_server_label");
  EXPECT_EQ(app.field().text(), "ana@exemplo.com");
}

// Keys typed before the field is touched go nowhere; after its touch they fill it.
TEST(EmailForm, TypingGoesIntoTheFieldOnceItIsTouched) {
  FormRun app;
  app.harness.type("ana@exemplo.com");
  EXPECT_EQ(app.field().text(), "Email");
  app.harness.tap("email_txt");
  app.harness.type("ana@exemplo.com");
  EXPECT_EQ(app.field().text(), "ana@exemplo.com");
  app.send();
  ASSERT_EQ(app.posts().size(), 1u);
  EXPECT_EQ(app.posts()[0]->fields[0].second, "ana@exemplo.com");
}

TEST(EmailForm, ChecksTheFieldBeforeSending) {
  const std::string kTenThousand = std::string(10'000 - 12, 'a') + "@exemplo.com";
  struct Case {
    const char* typed;
    const char* line;
    bool contact;
  };
  const Case cases[] = {
      {nullptr, EmailForm::kInvalid, true},  // "Email" still shown: no "@"
      {"", EmailForm::kEmpty, false},
      {"ana+1@exemplo.com", EmailForm::kInvalid, true},
      {"ana/1@exemplo.com", EmailForm::kInvalid, true},
      {"anaexemplo.com", EmailForm::kInvalid, true},
      {kTenThousand.c_str(), EmailForm::kInvalid, true},
  };
  for (const Case& c : cases) {
    FormRun app;
    if (c.typed) app.enter(c.typed);
    app.send();
    EXPECT_EQ(app.text("error_txt"), c.line)
        << (c.typed ? std::string(c.typed).substr(0, 40) : "Email");
    EXPECT_EQ(app.text("error_txt1"), c.contact ? kContact : "");
    EXPECT_TRUE(app.posts().empty());
    EXPECT_EQ(app.root.step(), Root::Step::StartUp);
    EXPECT_EQ(app.field().text(), c.typed && *c.typed ? c.typed : "Email");
  }
}

TEST(EmailForm, SendsTheMarketingFormAndAnyAnswerRegisters) {
  FormRun app;
  app.answerVersion("Sver=2.3.13");
  app.enter("ana silva@exemplo.com");  // a blank passes the check
  app.send();
  EXPECT_EQ(app.text("error_txt"), "[  Enviando! Aguarde...  ]");
  ASSERT_EQ(app.posts().size(), 1u);
  const auto& post = *app.posts()[0];
  EXPECT_EQ(post.url, settings::path_leadForm);
  EXPECT_EQ(post.fields, (rt::FormFields{{"mauticform[email]", "ana silva@exemplo.com"},
                                         {"mauticform[submit]", "1"},
                                         {"mauticform[formId]", "2"},
                                         {"mauticform[return]", ""},
                                         {"mauticform[formName]", settings::leadFormName}}));
  EXPECT_TRUE(app.root.store().keys().empty());

  app.harness.http().respond(post.id, 200, "<html>obrigado</html>");
  app.harness.advance(0);
  EXPECT_EQ(app.root.store().get("email").value_or(""), "ana silva@exemplo.com");
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);  // played on from the outdated state
}

// After a registration the whole version-check screen slides out, its form with it, as it
// does on a matching version, whatever state the check was in.
TEST(EmailForm, ARegistrationSlidesTheWholeScreenOut) {
  struct Case {
    const char* name;
    const char* versionAnswer;
    bool serverDown;
  };
  const Case cases[] = {
      {"asking", nullptr, false},
      {"outdated", "Sver=2.3.13", false},
      {"no server", nullptr, true},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    FormRun app;
    if (c.versionAnswer) app.answerVersion(c.versionAnswer);
    if (c.serverDown) app.harness.http().failTo(kVersionRequest);
    app.enter("ana@exemplo.com");
    app.send();
    app.harness.http().respondTo(settings::path_leadForm, 200, "ok");
    app.harness.advance(0);
    ASSERT_EQ(app.root.step(), Root::Step::FirstRunGate);
    auto& screen = app.harness.get("check_server_mc");
    auto& form = app.harness.get("form_email_mc");
    app.harness.advance(500);
    EXPECT_NEAR(screen.x(), rt::slideValue(0, -1110, 500, 1000), 2);
    EXPECT_NEAR(form.localToGlobal({0, 0}).x, screen.x(), 1e-9);
    app.harness.advance(490);
    EXPECT_NEAR(screen.x(), -1110, 1);
    EXPECT_LT(screen.localToGlobal({screen.width(), 0}).x, 0) << "the label left with the screen";
    app.harness.advance(100);
    EXPECT_EQ(app.harness.find("check_server_mc"), nullptr);
    EXPECT_TRUE(app.harness.get("tutorial_mc").shownOnStage());
  }
}

// The version matches while the address is on its way: the screen and its form go, and the
// sending still runs to its end beneath the tutorial.
TEST(EmailForm, ASendingOutlivesTheVersionScreen) {
  struct Case {
    const char* name;
    bool leadFormAnswers;
    const char* mailAnswer;
    bool stored;
  };
  const Case cases[] = {
      {"marketing form answers late", true, nullptr, true},
      {"fallback registers", false, "retorno=Success", true},
      {"fallback refuses", false, "retorno=Error", false},
  };
  for (const Case& c : cases) {
    SCOPED_TRACE(c.name);
    DataDir dir;
    FormRun app(dir);
    app.enter("ana@exemplo.com");
    app.send();
    app.answerVersion(kMatch);
    app.harness.advance(1100);
    ASSERT_EQ(app.harness.find("check_server_mc"), nullptr);
    ASSERT_EQ(app.harness.find("form_email_mc"), nullptr);
    if (c.leadFormAnswers) {
      app.harness.http().respondTo(settings::path_leadForm, 200, "ok");
    } else {
      app.harness.http().failTo(settings::path_leadForm);
      app.harness.advance(0);
      ASSERT_EQ(app.posts().size(), 2u) << "the fallback is sent";
      EXPECT_EQ(app.posts()[1]->url, settings::path_mailRegister);
      app.harness.http().respondTo(settings::path_mailRegister, 200, c.mailAnswer);
    }
    app.harness.advance(0);
    EXPECT_EQ(dir.open()->get("email").value_or(""), c.stored ? "ana@exemplo.com" : "");
    EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
    EXPECT_TRUE(app.harness.get("tutorial_mc").shownOnStage());
    EXPECT_EQ(dynamic_cast<rt::MovieClip&>(app.harness.get("tutorial_mc")).currentFrame(), 1);
    EXPECT_FALSE(app.root.store().get("status"));
  }
}

// The field asks for the soft keyboard while it holds the focus, and the form gives it back
// when it goes.
TEST(EmailForm, TheSoftKeyboardComesAndGoesWithTheField) {
  FormRun app;
  auto& device = app.harness.device();
  EXPECT_FALSE(device.softKeyboardShown());
  app.harness.tap("email_txt");
  ASSERT_TRUE(device.softKeyboardShown());
  app.harness.tap("check_server_label");
  EXPECT_FALSE(device.softKeyboardShown());
  app.harness.tap("email_txt");
  EXPECT_TRUE(device.softKeyboardShown());
  app.harness.type("ana@exemplo.com");
  app.send();  // the touch on the button takes the focus away
  EXPECT_FALSE(device.softKeyboardShown());
  app.harness.tap("email_txt");
  ASSERT_TRUE(device.softKeyboardShown());
  app.answerVersion(kMatch);
  EXPECT_FALSE(device.softKeyboardShown()) << "the form is on its way out";
  EXPECT_EQ(app.harness.stage().focus(), nullptr);
  app.harness.type("x");
  EXPECT_EQ(app.field().text(), "ana@exemplo.com");
}

// The user is back in the field when the answer comes: the keyboard leaves with the form.
TEST(EmailForm, TheSoftKeyboardGoesWithTheFormAfterARegistration) {
  FormRun app;
  app.enter("ana@exemplo.com");
  app.send();
  app.harness.tap("email_txt");
  ASSERT_TRUE(app.harness.device().softKeyboardShown());
  app.harness.http().respondTo(settings::path_leadForm, 200, "ok");
  app.harness.advance(0);
  EXPECT_FALSE(app.harness.device().softKeyboardShown());
  app.harness.advance(1100);
  EXPECT_EQ(app.harness.find("form_email_mc"), nullptr);
  EXPECT_FALSE(app.harness.device().softKeyboardShown());
}

TEST(EmailForm, FallsBackToTheMailRegister) {
  struct Case {
    const char* answer;
    bool registers;
  };
  const Case cases[] = {
      {"retorno=Success", true}, {"retorno=Error", false}, {"retorno=success", false}, {"", false},
      {nullptr, false},  // the mail register cannot be reached either
  };
  for (const Case& c : cases) {
    DataDir dir;
    FormRun app(dir);
    app.harness.http().failTo(kVersionRequest);
    app.harness.advance(0);
    app.enter("ana@exemplo.com");
    app.send();
    app.harness.http().failTo(settings::path_leadForm);
    app.harness.advance(0);
    ASSERT_EQ(app.posts().size(), 2u);
    const auto& mail = *app.posts()[1];
    EXPECT_EQ(mail.url, settings::path_mailRegister);
    EXPECT_EQ(mail.fields, (rt::FormFields{{"email", "ana@exemplo.com"}}));
    if (c.answer)
      app.harness.http().respond(mail.id, 200, c.answer);
    else
      app.harness.http().fail(mail.id);
    app.harness.advance(0);
    const char* label = c.answer ? c.answer : "unreachable";
    if (c.registers) {
      EXPECT_EQ(dir.open()->get("email").value_or(""), "ana@exemplo.com") << label;
      EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate) << label;
    } else {
      EXPECT_EQ(app.text("error_txt"), "[  Erro no Envio!  ]") << label;
      EXPECT_EQ(app.text("error_txt1"), kContact) << label;
      EXPECT_FALSE(dir.open()->get("email")) << label;
      EXPECT_EQ(app.root.step(), Root::Step::StartUp) << label;
      EXPECT_EQ(app.text("check_server_label"), "Erro ao conectar com o Servidor!");
    }
  }
}

TEST(EmailForm, AnErrorAnswerOfTheMarketingFormFallsBack) {
  FormRun app;
  app.enter("ana@exemplo.com");
  app.send();
  app.harness.http().respondTo(settings::path_leadForm, 503, "down");
  app.harness.advance(0);
  ASSERT_EQ(app.posts().size(), 2u);
  EXPECT_EQ(app.posts()[1]->url, settings::path_mailRegister);
}

TEST(EmailForm, ANewTouchClearsTheLastMessage) {
  FormRun app;
  app.send();  // "Email": invalid, with the contact line
  app.enter("ana@exemplo.com");
  app.send();
  EXPECT_EQ(app.text("error_txt"), "[  Enviando! Aguarde...  ]");
  EXPECT_EQ(app.text("error_txt1"), "");
}

// The version answer arrives after the form has let the start-up go on: one step only.
TEST(EmailForm, ARegistrationBeforeTheVersionAnswerPlaysOnOnce) {
  FormRun app;
  app.registerFirst();
  ASSERT_EQ(app.root.step(), Root::Step::FirstRunGate);
  app.answerVersion(kMatch);
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
  EXPECT_NE(app.harness.find("tutorial_mc"), nullptr);
  EXPECT_FALSE(app.root.store().get("status"));
}

// The version check fails while the registered form slides out over the tutorial: the
// screen, still shown, keeps its label.
TEST(EmailForm, AVersionCheckFailingAfterARegistrationChangesNothing) {
  FormRun app;
  app.registerFirst();
  app.harness.advance(500);
  ASSERT_EQ(app.root.step(), Root::Step::FirstRunGate);
  app.harness.http().failTo(kVersionRequest);
  app.harness.advance(0);
  ASSERT_NE(app.harness.find("check_server_mc"), nullptr);
  EXPECT_EQ(app.text("check_server_label"), "Conectando ao Servidor! Aguarde...");
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
}

TEST(EmailForm, ASecondRegistrationPlaysNothingOnAgain) {
  FormRun app;
  app.enter("ana@exemplo.com");
  app.send();
  app.send();  // the button stays active: a second sending
  ASSERT_EQ(app.posts().size(), 2u);
  app.harness.http().respond(app.posts()[0]->id, 200, "ok");
  app.harness.http().respond(app.posts()[1]->id, 200, "ok");
  app.harness.advance(0);
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
}

}  // namespace
}  // namespace tonvika::testing
