// The gateway login form answers and the routing-script log capture, driven
// with forms built in memory the way libopenconnect hands them over.

#include "common/logger.h"
#include "vpn/openconnectconnection.h"
#include "vpn/openconnectserver.h"

#include <QtTest>

#include <openconnect.h>

#include <cstdlib>
#include <sys/resource.h>
#include <unistd.h>
#include <deque>
#include <list>

namespace Travine {

namespace {

// A login form built from a compact description: space-separated tokens
// "text:NAME", "password:NAME", "select:NAME", "hidden:NAME", "token:NAME"
// (a trailing "!" marks the option as ignored), "group:A|B" for an
// authentication-group list, and "message:TEXT", "banner:TEXT", "error:TEXT".
class BuiltForm
{
public:
    // Builds the oc_auth_form in place. tail always points at the next pointer of the last option,
    // so options link up in the order of the description.
    explicit BuiltForm(const QString &description)
    {
        oc_form_opt **tail = &form.opts;
        // Strings and options live in deques, and adding to the end of a deque never moves earlier
        // elements, so pointers already linked into the form stay valid.
        for (const QString &token : description.split(QLatin1Char(' '), Qt::SkipEmptyParts)) {
            // kind is the text before the first colon and value is everything after it, so a value
            // may itself contain colons.
            const QString kind = token.section(QLatin1Char(':'), 0, 0);
            QString value = token.section(QLatin1Char(':'), 1);
            if (kind == QLatin1String("message") || kind == QLatin1String("banner") ||
                kind == QLatin1String("error")) {
                // message, banner and error set a text field of the form and add no option.
                char *text = keep(value);
                (kind == QLatin1String("message")  ? form.message
                 : kind == QLatin1String("banner") ? form.banner
                                                   : form.error) = text;
                continue;
            }
            oc_form_opt *option;
            if (kind == QLatin1String("group") || kind == QLatin1String("select")) {
                // Group and select tokens both become an oc_form_opt_select, and its embedded form
                // member is what the option list links through.
                selects.emplace_back();
                oc_form_opt_select &select = selects.back();
                option = &select.form;
                if (kind == QLatin1String("group")) {
                    // choicePointers is a std::list, so each vector, and the array that
                    // select.choices points at, stays in place when later groups add vectors.
                    choicePointers.emplace_back();
                    for (const QString &name : value.split(QLatin1Char('|'))) {
                        choices.emplace_back();
                        choices.back().name = keep(name);
                        // Name and label point at the same kept string.
                        choices.back().label = choices.back().name;
                        choicePointers.back().push_back(&choices.back());
                    }
                    select.nr_choices = static_cast<int>(choicePointers.back().size());
                    select.choices = choicePointers.back().data();
                    // The group select also becomes the form's authentication-group option and is
                    // named group_list, whatever choices follow the colon.
                    form.authgroup_opt = &select;
                    value = QStringLiteral("group_list");
                }
            } else {
                plain.emplace_back();
                option = &plain.back();
            }
            // A trailing ! is removed from the name and marks the option with OC_FORM_OPT_IGNORE.
            if (value.endsWith(QLatin1Char('!'))) {
                option->flags = OC_FORM_OPT_IGNORE;
                value.chop(1);
            }
            // The position in this list is the option type, so text through token give
            // OC_FORM_OPT_TEXT through OC_FORM_OPT_TOKEN, 1 to 5, and an unknown kind gives -1.
            static const QStringList types{QString(),
                                           QStringLiteral("text"),
                                           QStringLiteral("password"),
                                           QStringLiteral("select"),
                                           QStringLiteral("hidden"),
                                           QStringLiteral("token")};
            option->type = kind == QLatin1String("group") ? OC_FORM_OPT_SELECT : types.indexOf(kind);
            option->name = keep(value);
            *tail = option;
            tail = &option->next;
        }
    }

    ~BuiltForm()
    {
        // Only text and password values are freed, since the tests expect the connection to fill
        // those; the strings the form points at belong to the deques.
        for (oc_form_opt *option = form.opts; option; option = option->next) {
            if (option->type == OC_FORM_OPT_TEXT || option->type == OC_FORM_OPT_PASSWORD)
                std::free(option->_value); // allocated by openconnect_set_option_value
        }
    }

    // The pointer is valid for as long as this object lives.
    oc_auth_form *get() { return &form; }

    // The value of every option in order; "-" where none was set.
    QStringList values() const
    {
        QStringList result;
        for (oc_form_opt *option = form.opts; option; option = option->next)
            result.append(option->_value ? QString::fromUtf8(option->_value) : QStringLiteral("-"));
        return result;
    }

private:
    // Copies the text as UTF-8 into strings and returns a pointer into that copy.
    char *keep(const QString &text)
    {
        strings.push_back(text.toUtf8());
        return strings.back().data();
    }

    // Value-initialised so that every pointer starts null; plain.emplace_back() value-initialises
    // each option the same way, so next and _value start null too.
    oc_auth_form form{};
    std::deque<QByteArray> strings;
    std::deque<oc_form_opt> plain;
    std::deque<oc_form_opt_select> selects;
    std::deque<oc_choice> choices;
    std::list<std::vector<oc_choice *>> choicePointers;
};

// Collects the texts the log hub sends out while it lives.
class HubRecorder
{
public:
    HubRecorder()
    {
        // The direct connection puts messages logged on this thread into texts before logMessage
        // returns.
        connection = QObject::connect(
            &Logger::instance(), &Logger::newLogMessage, &Logger::instance(),
            [this](const Logger::Message &message) { texts.append(message.text); }, Qt::DirectConnection);
    }
    // Disconnects so that a finished test's recorder no longer receives messages.
    ~HubRecorder() { QObject::disconnect(connection); }

    QStringList texts;

private:
    QMetaObject::Connection connection;
};

} // namespace

class OpenConnectCallbackTest : public QObject
{
    Q_OBJECT
private slots:
    void initTestCase();
    void cleanupTestCase();
    void loginForms_data();
    void loginForms();
    void scriptLogCapture_data();
    void scriptLogCapture();
    void missingScriptLogIsReported();
    void failedLibrarySetupLeavesConnectionUsable();

private:
    std::shared_ptr<OpenConnectConnection> connection;
    QTemporaryDir temporary;
    QByteArray previousTmpDir;
};

void OpenConnectCallbackTest::initTestCase()
{
    QVERIFY(temporary.isValid());
    previousTmpDir = qgetenv("TMPDIR");
    // TMPDIR points into this test's folder for the whole run, and the script-log tests write
    // vpnc.log there for captureScriptLog to read.
    qputenv("TMPDIR", QFile::encodeName(temporary.path()));
    // One shared connection gets a server once; every test reuses it and resets the state it
    // depends on.
    connection = OpenConnectConnection::instance();
    connection->setServer(std::make_shared<OpenConnectServer>(QStringLiteral("10.0.0.1")));
}

void OpenConnectCallbackTest::cleanupTestCase()
{
    qputenv("TMPDIR", previousTmpDir);
}

void OpenConnectCallbackTest::loginForms_data()
{
    QTest::addColumn<QString>("username");
    QTest::addColumn<QString>("password");
    QTest::addColumn<int>("groupChosen");
    QTest::addColumn<QStringList>("forms");
    QTest::addColumn<QList<int>>("results");
    QTest::addColumn<QStringList>("lastFormValues");
    QTest::addColumn<QStringList>("logged");

    const QString user = QStringLiteral("alice@example.test");
    const QString secret = QStringLiteral("s3cret");

    // Field names in other case, USERNAME and Password, are still filled, and the banner and
    // message are logged before the fields.
    QTest::newRow("upper-case field names")
        << user << secret << 1
        << QStringList{QStringLiteral("banner:Welcome message:Sign_in text:USERNAME password:Password")}
        << QList<int>{OC_FORM_RESULT_OK} << QStringList{user, secret}
        << QStringList{QStringLiteral("Welcome"), QStringLiteral("Sign_in"),
                       QStringLiteral("Text form: USERNAME"), QStringLiteral("Password form: Password")};
    // An unrecognised text field cancels the form before either field is filled, even though the
    // password comes after it; the error text is logged first.
    QTest::newRow("foreign text field cancels before anything else is filled")
        << user << secret << 1 << QStringList{QStringLiteral("error:Retry text:email password:password")}
        << QList<int>{OC_FORM_RESULT_CANCELLED} << QStringList{QStringLiteral("-"), QStringLiteral("-")}
        << QStringList{QStringLiteral("Retry"), QStringLiteral("Text form: email")};
    // A foreign field marked as ignored is neither filled nor logged, and the password is still
    // filled.
    QTest::newRow("ignored foreign field is skipped silently")
        << user << secret << 1 << QStringList{QStringLiteral("text:email! password:password")}
        << QList<int>{OC_FORM_RESULT_OK} << QStringList{QStringLiteral("-"), secret}
        << QStringList{QStringLiteral("Password form: password")};
    // With no stored password the form is cancelled and the field stays unset.
    QTest::newRow("empty stored password")
        << user << QString() << 1 << QStringList{QStringLiteral("password:password")}
        << QList<int>{OC_FORM_RESULT_CANCELLED} << QStringList{QStringLiteral("-")}
        << QStringList{QStringLiteral("Password form: password")};
    // The value read back through values() as UTF-8 must equal the password, so the non-ASCII
    // characters were set as UTF-8.
    QTest::newRow("non-ASCII password is sent as UTF-8")
        << user << QStringLiteral("p\u00e4ss\u20ac") << 1 << QStringList{QStringLiteral("password:password")}
        << QList<int>{OC_FORM_RESULT_OK} << QStringList{QStringLiteral("p\u00e4ss\u20ac")}
        << QStringList{QStringLiteral("Password form: password")};
    // Token and hidden options are left unset and logged with their numeric types, 5 and 4.
    QTest::newRow("unknown option types are skipped")
        << user << secret << 1 << QStringList{QStringLiteral("token:otp hidden:csrf text:username")}
        << QList<int>{OC_FORM_RESULT_OK} << QStringList{QStringLiteral("-"), QStringLiteral("-"), user}
        << QStringList{QStringLiteral("unknown type 5"), QStringLiteral("unknown type 4"),
                       QStringLiteral("Text form: username")};
    // A form with nothing to fill is accepted once, but a second such form straight after it is
    // cancelled.
    QTest::newRow("two empty forms in a row")
        << user << secret << 1 << QStringList{QStringLiteral("select:region"), QStringLiteral("hidden:state")}
        << QList<int>{OC_FORM_RESULT_OK, OC_FORM_RESULT_CANCELLED} << QStringList{QStringLiteral("-")}
        << QStringList{QStringLiteral("Select form: region"), QStringLiteral("unknown type 4")};
    // An empty form that follows a filled one is still accepted.
    QTest::newRow("empty form after a filled one")
        << user << secret << 1 << QStringList{QStringLiteral("text:username"), QStringLiteral("hidden:state")}
        << QList<int>{OC_FORM_RESULT_OK, OC_FORM_RESULT_OK} << QStringList{QStringLiteral("-")}
        << QStringList{QStringLiteral("Text form: username"), QStringLiteral("unknown type 4")};
    // Once the password has been sent, a second password prompt is cancelled and logged, and its
    // value stays unset.
    QTest::newRow("repeated password prompt is not answered again")
        << user << secret << 1
        << QStringList{QStringLiteral("password:password"),
                       QStringLiteral("message:Login_failed. password:password")}
        << QList<int>{OC_FORM_RESULT_OK, OC_FORM_RESULT_CANCELLED} << QStringList{QStringLiteral("-")}
        << QStringList{QStringLiteral("Password form: password"), QStringLiteral("Login_failed."),
                       QStringLiteral("Password form: password"),
                       QStringLiteral("Gateway asked again for password; not answering twice")};
    // With groupChosen 0, a group list with one choice is answered by selecting that choice and
    // returning NEWGROUP; the repeated form then gets the username.
    QTest::newRow("group list with one choice, first time in the run")
        << user << secret << 0
        << QStringList{QStringLiteral("group:staff text:username"),
                       QStringLiteral("group:staff text:username")}
        << QList<int>{OC_FORM_RESULT_NEWGROUP, OC_FORM_RESULT_OK}
        << QStringList{QStringLiteral("staff"), user}
        << QStringList{QStringLiteral("Select form: group_list"), QStringLiteral("Text form: username")};
    // With groupChosen 1, the single choice is still selected, but the form is answered with OK
    // and the username is filled in the same pass.
    QTest::newRow("group list with one choice, later in the run")
        << user << secret << 1 << QStringList{QStringLiteral("group:staff text:username")}
        << QList<int>{OC_FORM_RESULT_OK} << QStringList{QStringLiteral("staff"), user}
        << QStringList{QStringLiteral("Select form: group_list"), QStringLiteral("Text form: username")};
    // Two choices and no wanted group: the form is cancelled with nothing set and nothing logged.
    QTest::newRow("group list with two choices and no wanted group")
        << user << secret << 0 << QStringList{QStringLiteral("group:staff|guests text:username")}
        << QList<int>{OC_FORM_RESULT_CANCELLED} << QStringList{QStringLiteral("-"), QStringLiteral("-")}
        << QStringList{};
}

void OpenConnectCallbackTest::loginForms()
{
    QFETCH(QString, username);
    QFETCH(QString, password);
    QFETCH(int, groupChosen);
    QFETCH(QStringList, forms);
    QFETCH(QList<int>, results);
    QFETCH(QStringList, lastFormValues);
    QFETCH(QStringList, logged);

    connection->setUsername(username);
    connection->setPassword(password);
    // All four members are reset because the same connection serves every row, and groupChosen
    // comes from the row.
    connection->groupChosen = groupChosen;
    connection->usernameSent = false;
    connection->passwordSent = false;
    connection->previousFormEmpty = false;

    HubRecorder hub;
    QList<int> answers;
    // A deque builds each form in place and never moves earlier ones, so the pointer given to
    // processAuthForm stays valid.
    std::deque<BuiltForm> built;
    for (const QString &description : forms) {
        built.emplace_back(description);
        // Forms are answered in turn on one connection, so what it remembers from one form, such
        // as what it already sent, carries over to the next.
        answers.append(OpenConnectConnection::processAuthForm(connection.get(), built.back().get()));
    }
    QCOMPARE(answers, results);
    // Only the last form's option values are compared.
    QCOMPARE(built.back().values(), lastFormValues);
    QCOMPARE(hub.texts, logged);
    // The password must not appear in any log line.
    if (!password.isEmpty())
        QVERIFY(!hub.texts.join(QLatin1Char('\n')).contains(password));
}

void OpenConnectCallbackTest::scriptLogCapture_data()
{
    QTest::addColumn<QByteArray>("content");
    QTest::addColumn<QStringList>("logged");

    // Each line of the script log becomes one message without its line break.
    QTest::newRow("empty") << QByteArray() << QStringList{};
    QTest::newRow("three lines") << QByteArray("Connect Banner:\n| Welcome\nDone\n")
                                 << QStringList{QStringLiteral("Connect Banner:"),
                                                QStringLiteral("| Welcome"), QStringLiteral("Done")};
    // An empty line becomes an empty message.
    QTest::newRow("blank line is a message")
        << QByteArray("one\n\nthree\n")
        << QStringList{QStringLiteral("one"), QString(), QStringLiteral("three")};
    // A final line without a line break is still sent.
    QTest::newRow("last line without line break")
        << QByteArray("one\ntwo") << QStringList{QStringLiteral("one"), QStringLiteral("two")};
}

void OpenConnectCallbackTest::scriptLogCapture()
{
    QFETCH(QByteArray, content);
    QFETCH(QStringList, logged);

    const QString path = temporary.filePath(QStringLiteral("vpnc.log"));
    QFile file(path);
    QVERIFY(file.open(QIODevice::WriteOnly));
    file.write(content);
    file.close();

    HubRecorder hub;
    // Reads vpnc.log from the TMPDIR folder, logs each line and must delete the file afterwards.
    connection->captureScriptLog();
    QCOMPARE(hub.texts, logged);
    QVERIFY(!QFile::exists(path));
}

void OpenConnectCallbackTest::missingScriptLogIsReported()
{
    const QString path = temporary.filePath(QStringLiteral("vpnc.log"));
    QVERIFY(!QFile::exists(path));
    HubRecorder hub;
    connection->captureScriptLog();
    // The expected message is the native path followed by the QFileDevice error code as a number,
    // here OpenError.
    QCOMPARE(hub.texts, QStringList{QStringLiteral("Could not open ") + QDir::toNativeSeparators(path) +
                                    QStringLiteral(": ") + QString::number(QFileDevice::OpenError)});
}

void OpenConnectCallbackTest::failedLibrarySetupLeavesConnectionUsable()
{
    connection->setType(2);
    connection->setUsername(QStringLiteral("alice@example.test"));
    connection->setPassword(QStringLiteral("s3cret"));
    connection->server()->setGateway(QStringLiteral("127.0.0.1:9")); // nothing listens there
    QList<Status> statuses;
    // Queued, so statuses changes only when the event loop runs, which QTest::qWait and
    // QTRY_COMPARE_WITH_TIMEOUT allow later on.
    QObject::connect(
        connection.get(), &OpenConnectConnection::statusChanged, this,
        [&](Status status) { statuses.append(status); }, Qt::QueuedConnection);

    // No descriptor is left for the command channel.
    rlimit previous{};
    QCOMPARE(getrlimit(RLIMIT_NOFILE, &previous), 0);
    // dup returns the lowest free descriptor number. With 0 to 11 in use it returns 12, and a soft
    // limit of 12 then makes every new descriptor fail.
    const int lowestFree = dup(0);
    QVERIFY(lowestFree >= 0);
    close(lowestFree);
    rlimit exhausted = previous;
    exhausted.rlim_cur = static_cast<rlim_t>(lowestFree);
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &exhausted), 0);
    HubRecorder hub;
    const int result = connection->connect();
    // The limit is restored right after connect, so the retry can open descriptors again.
    QCOMPARE(setrlimit(RLIMIT_NOFILE, &previous), 0);

    // The failed setup is reported synchronously, through the return value, lastError and one log
    // line.
    QCOMPARE(result, 5);
    QCOMPARE(connection->lastError(), QStringLiteral("pipe setup fails"));
    QCOMPARE(hub.texts, QStringList{QStringLiteral("invalid socket")});
    // Running the queued events shows that no status change was emitted for the failed setup.
    QTest::qWait(0);
    QVERIFY(statuses.isEmpty());

    // The next attempt runs normally and ends at the unreachable gateway.
    QCOMPARE(connection->connect(), 0);
    // The retry runs a full attempt, reaching Connecting and then Disconnected within ten seconds,
    // and ends with the authentication error because nothing answers at the gateway.
    QTRY_COMPARE_WITH_TIMEOUT(statuses, (QList<Status>{Connecting, Disconnected}), 10000);
    QCOMPARE(connection->lastError(), QStringLiteral("Authentication error; cannot obtain cookie"));
}

} // namespace Travine

QTEST_GUILESS_MAIN(Travine::OpenConnectCallbackTest)
#include "test_openconnect_callbacks.moc"
