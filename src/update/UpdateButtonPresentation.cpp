/*
 * Turns one state of the update checker into the words, symbol and enabled flag of the update
 * button. A single switch on the state's kind picks the wording, filling in the version and size
 * from the manifest, the byte counts from the state and the reason for a failure from its message.
 * Nothing is kept between calls, so equal states give equal presentations.
 */
#include "update/UpdateButtonPresentation.h"

#include <charconv>

namespace qs {

namespace {

// Mebibytes as "%.1f" writes them in the C locale: one decimal after a full stop, no grouping.
// to_chars ignores the locale the application set.
QString presentationMegabytes(int64_t bytes)
{
    // Room to spare: even the lowest int64_t, divided by 1048576, takes 16 characters
    // ("-8796093022208.0"), so the conversion cannot run out of space.
    char text[64];
    const auto result = std::to_chars(text, text + sizeof text, double(bytes) / 1048576.0, std::chars_format::fixed, 1);
    // to_chars writes no terminating null, so the length has to come from result.ptr. 1572864
    // bytes give "1.5".
    return QString::fromLatin1(text, int(result.ptr - text));
}

} // namespace

std::optional<UpdateButtonPresentation> UpdateButtonPresentation::of(const AppUpdateChecker::State& state)
{
    using Kind = AppUpdateChecker::State::Kind;
    const QString& v = state.manifest.version;
    switch (state.kind) {
    case Kind::available:
        return UpdateButtonPresentation {QStringLiteral("Update"),
            QStringLiteral("Update to Maplecot Quillery ") + v + QStringLiteral(" (") + state.manifest.size + QLatin1Char(')'),
            QStringLiteral("arrow.down.circle"), true};
    case Kind::downloading: {
        const QString progress = presentationMegabytes(state.received) + QStringLiteral(" of ")
            + presentationMegabytes(state.total) + QStringLiteral(" MB");
        return UpdateButtonPresentation {progress, QStringLiteral("Downloading ") + v + QStringLiteral(" \u2014 ") + progress,
            QStringLiteral("arrow.down.circle"), false};
    }
    case Kind::checking:
        return UpdateButtonPresentation {QStringLiteral("Checking\u2026"),
            QStringLiteral("Checking the download of ") + v + QStringLiteral("\u2026"), QStringLiteral("arrow.down.circle"),
            false};
    case Kind::ready:
        return UpdateButtonPresentation {QStringLiteral("Restart"),
            QStringLiteral("Install Maplecot Quillery ") + v + QStringLiteral(" and restart"), QStringLiteral("shippingbox"),
            true};
    case Kind::installing:
        return UpdateButtonPresentation {QStringLiteral("Installing\u2026"),
            QStringLiteral("Installing ") + v + QStringLiteral("\u2026"), QStringLiteral("shippingbox"), false};
    // The message lands in mid-sentence and the full stop is added here, so it should come without
    // one.
    case Kind::failed:
        return UpdateButtonPresentation {QStringLiteral("Try Again"),
            QStringLiteral("Update failed \u2014 ") + state.message + QStringLiteral(". Try again?"),
            QStringLiteral("exclamationmark.triangle"), true};
    // With no default label, a compiler that checks switches can point out a kind added later.
    case Kind::idle:
        break;
    }
    return std::nullopt;
}

} // namespace qs
