// The C functions, used as a module uses them: a real shared library loaded at run time.
#include <gtest/gtest.h>

#include <QLibrary>
#include <memory>
#include <vector>

#include "errorfixture.h"
#include "errors/errorexports.h"

namespace {

class ErrorModule : public ErrorSandbox
{
protected:
    void SetUp() override
    {
        ErrorSandbox::SetUp();
        // The log is built before the library is loaded and told the entry points, and TearDown
        // destroys it before unloading the library, so the library never runs without a log to
        // reach.
        log_ = std::make_unique<TErrorLog>();
        QObject::connect(log_.get(), &TErrorLog::LineShown, [this](const QString &line) { shown_ << line; });
        library_.setFileName(QStringLiteral(ERROR_PLUGIN_PATH));
        ASSERT_TRUE(library_.load()) << library_.errorString().toStdString();
        // The library is handed ExtRegisterError and ExtPostError through this one export; if the
        // symbol is not exported, setup fails here rather than crashing on a null call.
        auto tell = reinterpret_cast<void (*)(TExtRegisterError, TExtPostError)>(library_.resolve("CommTellErrorPointer"));
        ASSERT_NE(tell, nullptr);
        tell(&ExtRegisterError, &ExtPostError);
    }
    void TearDown() override
    {
        log_.reset();
        library_.unload();
        ErrorSandbox::TearDown();
    }

    // Entry resolves an exported symbol and casts it to the caller's function pointer type;
    // QLibrary::resolve gives null for an unknown name, so each test checks the result before
    // calling it.
    template <class F>
    F Entry(const char *name)
    {
        return reinterpret_cast<F>(library_.resolve(name));
    }

    QLibrary library_;
    std::unique_ptr<TErrorLog> log_;
    QStringList shown_;
};

} // namespace

TEST_F(ErrorModule, RegistersItsTypeAndReportsFromItsOwnThreads)
{
    auto run = Entry<int32_t (*)(const char *, const char *, int, int)>("PluginRun");
    ASSERT_NE(run, nullptr);
    // Three threads of 400 lines each: 1200 lines must reach both the file and the shown list.
    constexpr int kThreads = 3, kEach = 400;
    // A fresh code makes the first run register a new type and return 1, while the second call,
    // with no threads, finds the code already known and returns 0.
    const QString code = FreshCode(QStringLiteral("cmx"));
    const QByteArray code8 = code.toLatin1();
    EXPECT_EQ(run(code8.constData(), "Comm module test", kThreads, kEach), 1);
    EXPECT_EQ(run(code8.constData(), "Comm module test", 0, 0), 0) << "the code is known now";

    TCommError *type = FindErrorType(code);
    ASSERT_NE(type, nullptr);
    EXPECT_EQ(type->Text(), QStringLiteral("Comm module test"));
    EXPECT_TRUE(type->Show());
    EXPECT_TRUE(type->Log());
    EXPECT_TRUE(type->CountsToLimit());

    // Drain runs inside the predicate so that queued lines reach the file while events are pumped;
    // the wait gives up after the fixture's 20 s.
    ASSERT_TRUE(PumpUntil([&] { log_->Drain(); return FileLines().size() >= kThreads * kEach; }));
    const QStringList lines = FileLines();
    ASSERT_EQ(lines.size(), kThreads * kEach);
    std::vector<int> next(kThreads, 0);
    // Each body splits on spaces into three parts: code, tab and code again, then the thread index
    // and the count, each after one leading character; the count must run 0, 1, 2... per thread,
    // so no line is lost, doubled or reordered within a thread.
    for (const QString &line : lines) {
        const QStringList parts = line.split(QLatin1Char(' '));
        ASSERT_EQ(parts.size(), 3) << line.toStdString();
        EXPECT_EQ(parts[0], code + QLatin1Char('\t') + code);
        const int t = parts[1].mid(1).toInt();
        ASSERT_EQ(parts[2].mid(1).toInt(), next[t]++);
    }
    EXPECT_EQ(shown_.size(), kThreads * kEach);
}

TEST_F(ErrorModule, BadHandlesAndNullTextsAreRefusedWithoutHarm)
{
    auto misuse = Entry<int32_t (*)()>("PluginMisuse");
    ASSERT_NE(misuse, nullptr);
    EXPECT_EQ(misuse(), 0);
    log_->Drain();
    EXPECT_TRUE(FileLines().isEmpty());
    EXPECT_NE(FindErrorType(QStringLiteral("pluginnull")), nullptr) << "no place for the handle still registers";
}

TEST_F(ErrorModule, TextsAreReadAsUtf8OrLatin1)
{
    auto run = Entry<int32_t (*)(const char *, const char *, int, int)>("PluginRun");
    auto post = Entry<void (*)(const char *, const char *)>("PluginPost");
    ASSERT_NE(post, nullptr);
    // ASSERT_GE because "cmy" is a fixed code: it returns 1 on the first registration in this
    // process and 0 if an earlier run already registered it.
    ASSERT_GE(run("cmy", "Comm module text", 0, 0), 0);
    // The literal is split because \x takes every following hex digit, and 'e' is one.
    post("cmy", "Stra\xc3\x9f" "e");  // UTF-8
    post("cmy", "Ma\xdf");            // Latin-1
    log_->Drain();
    // Both texts decode to the same letter: a valid UTF-8 sequence is read as UTF-8, a byte that
    // is not valid UTF-8 as Latin-1.
    EXPECT_EQ(FileLines(), (QStringList{QStringLiteral("cmy\tStra\u00dfe"), QStringLiteral("cmy\tMa\u00df")}));
}
