// The e-mail form of the version-check screen.
#include <gtest/gtest.h>

#include "net/email_form.h"
#include "tests/app/app_fixture.h"

namespace tonvika::testing {
namespace {

using net::EmailForm;

const std::string kContact = std::string("[ envie um email para ") + settings::contactEmail + " ]";

// The app with the e-mail form up and its requests held by the fake network until a test answers
// or fails them, so each test picks the order in which the answers arrive.
struct FormRun : AppRun {
  using AppRun::AppRun;
  rt::TextField& field() { return dynamic_cast<rt::TextField&>(harness.get("email_txt")); }
  // The user touches beside the field and into it, which clears it, and types the address.
  void enter(const std::string& address) {
    harness.tap("check_server_label");
    harness.tap("email_txt");
    harness.type(address);
  }
  // Touch down and up make one press of the button; advance(0) then lets the loop handle it
  // without moving the clock, so slides do not progress.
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
  // The sendings in the order they were made. The version request is not a POST, so it does not
  // count, and posts()[1] is the second sending or the fallback to the mail register.
  std::vector<const rt::headless::RecordedRequest*> posts() {
    std::vector<const rt::headless::RecordedRequest*> out;
    for (const auto& r : harness.http().requests())
      if (r.method == "POST") out.push_back(&r);
    return out;
  }
};

// The focus given at set-up leaves the placeholder in place, unlike the focus that comes from a
// later touch.
TEST(EmailForm, SetUpFocusesTheFieldShowingThePlaceholderAndAsksForTheKeyboard) {
  FormRun app;
  EXPECT_EQ(app.field().text(), "Email");
  EXPECT_EQ(app.harness.stage().focus(), &app.field());
  EXPECT_TRUE(app.harness.device().softKeyboardShown());
  EXPECT_EQ(app.text("error_txt"), "");
  EXPECT_EQ(app.text("error_txt1"), "");
}

// The field already has the focus after set-up, so a tap beside it must come first; the tap into
// it is then a new focus, which clears the placeholder.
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

// Typed at once, while the placeholder is still shown: the address replaces it.
TEST(EmailForm, TypingOverThePlaceholderReplacesIt) {
  FormRun app;
  app.harness.type("ana@exemplo.com");
  EXPECT_EQ(app.field().text(), "ana@exemplo.com");
  app.send();
  ASSERT_EQ(app.posts().size(), 1u);
  EXPECT_EQ(app.posts()[0]->fields[0].second, "ana@exemplo.com");
}

// A null typed value leaves the form untouched, so "Email" itself is checked and found invalid; ""
// goes through the field first, which clears it, and gets the message for an empty field without
// the contact line.
TEST(EmailForm, ChecksTheFieldBeforeSending) {
  // 9,988 letters and the 12 characters of the domain make 10,000. The string outlives the cases,
  // which hold a plain pointer to it.
  const std::string kTenThousand = std::string(10'000 - 12, 'a') + "@exemplo.com";
  struct Case { const char* typed; const char* line; bool contact; };
  const Case cases[] = {
      {nullptr, EmailForm::kInvalid, true},   // "Email" still shown: no "@"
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
    EXPECT_EQ(app.text("error_txt"), c.line) << (c.typed ? std::string(c.typed).substr(0, 40) : "Email");
    EXPECT_EQ(app.text("error_txt1"), c.contact ? kContact : "");
    EXPECT_TRUE(app.posts().empty());
    EXPECT_EQ(app.root.step(), Root::Step::StartUp);
    // A refused address stays in the field to be corrected; an empty field shows the placeholder
    // again.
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
  // Nothing is stored while the sending waits for its answer; the address is written once the
  // answer is in.
  EXPECT_TRUE(app.root.store().keys().empty());

  app.harness.http().respond(post.id, 200, "<html>obrigado</html>");
  app.harness.advance(0);
  EXPECT_EQ(app.root.store().get("email").value_or(""), "ana silva@exemplo.com");
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);  // played on from the outdated state
  auto& form = app.harness.get("form_email_mc");
  // The slide takes about a second: at 990 ms the form is almost out on the left, and 100 ms later
  // the whole screen has been removed.
  app.harness.advance(990);
  EXPECT_NEAR(form.x(), -1110, 1);
  app.harness.advance(100);
  EXPECT_EQ(app.harness.find("check_server_mc"), nullptr);
}

// The marketing form fails in each case, so the address goes to the mail register. There the body
// decides, letter case included: "retorno=success" does not register, though it arrives with
// status 200.
TEST(EmailForm, FallsBackToTheMailRegister) {
  struct Case { const char* answer; bool registers; };
  const Case cases[] = {
      {"retorno=Success", true},
      {"retorno=Error", false},
      {"retorno=success", false},
      {"", false},
      {nullptr, false},  // the mail register cannot be reached either
  };
  for (const Case& c : cases) {
    DataDir dir;
    FormRun app(dir);
    // The version check fails before the address is sent, so a registration has to lead on from
    // the error state, and a failed one has to leave its label standing.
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
      // The store is opened again from its folder, so this reads what was really saved and not
      // what the running app holds.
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

// A 503 is treated like a server that cannot be reached: the body is not taken as an answer, and
// the second POST goes out.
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
  // The sending message overwrites the first line in any case; the empty second line is what shows
  // that the old contact text was cleared.
  EXPECT_EQ(app.text("error_txt1"), "");
}

// The version answer arrives after the form has let the start-up go on: one step only.
TEST(EmailForm, ARegistrationBeforeTheVersionAnswerPlaysOnOnce) {
  FormRun app;
  app.registerFirst();
  ASSERT_EQ(app.root.step(), Root::Step::FirstRunGate);
  // The late match finds the start-up already moved on. Taking it as a second go-ahead would leave
  // the first-run gate or record a status, and neither may happen.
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
  // Halfway through the slide, which needs about 1,000 ms, so the screen still exists when the
  // version request fails.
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
  // Both answers are in before the loop gets its turn, so the second is handled when the first has
  // already moved the start-up on.
  app.harness.http().respond(app.posts()[0]->id, 200, "ok");
  app.harness.http().respond(app.posts()[1]->id, 200, "ok");
  app.harness.advance(0);
  EXPECT_EQ(app.root.step(), Root::Step::FirstRunGate);
}

}  // namespace
}  // namespace tonvika::testing
