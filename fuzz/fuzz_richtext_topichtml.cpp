// Renders the input as a channel topic the way the topic label gets it, and
// checks that the server's text can only ever be text: the HTML holds no tag
// but the ones the formatting codes make, no entity but the four escapes,
// and the rendered document links only to web and mail addresses.

#include "RichText.h"

#include <QGuiApplication>
#include <QRegularExpression>
#include <QTextBlock>
#include <QTextDocument>
#include <QTextFragment>

#include <cstdint>
#include <cstdio>
#include <cstdlib>

namespace {

[[noreturn]] void fail(const char* what, const QString& text, const QString& html)
{
    std::fprintf(stderr, "fuzz_richtext_topichtml: %s\n  topic: %s\n  html: %s\n", what,
                 qPrintable(text.toHtmlEscaped()), qPrintable(html));
    std::abort();
}

// Every "<" opens one of our tags and every "&" one of our escapes.
void checkMarkup(const QString& text, const QString& html)
{
    static const QRegularExpression tag(QStringLiteral(
        R"(\G(?:</?[biu]>|</span>|<span style="(?:color:#[0-9a-f]{6};)?(?:background-color:#[0-9a-f]{6};)?">))"));
    static const QRegularExpression entity(QStringLiteral(R"(\G&(?:lt|gt|amp|quot);)"));
    for (qsizetype i = 0; i < html.size(); ++i) {
        const QChar c = html.at(i);
        if (c == u'<') {
            const auto m = tag.match(html, i);
            if (!m.hasMatch())
                fail("tag not made by a formatting code", text, html);
            i += m.capturedLength() - 1;
        } else if (c == u'&') {
            if (!entity.match(html, i).hasMatch())
                fail("unescaped ampersand", text, html);
        } else if (c == u'>' || c == u'"') {
            fail("unescaped > or quote outside a tag", text, html);
        }
    }
}

bool isLinkTarget(const QString& href)
{
    return href.startsWith(u"http://") || href.startsWith(u"https://")
        || href.startsWith(u"mailto:");
}

void checkRendered(const QString& text, const QString& html)
{
    QTextDocument doc;
    doc.setHtml(html);
    for (QTextBlock block = doc.begin(); block.isValid(); block = block.next()) {
        for (auto it = block.begin(); !it.atEnd(); ++it) {
            const QTextCharFormat format = it.fragment().charFormat();
            if (format.isAnchor() && !isLinkTarget(format.anchorHref()))
                fail("anchor to something other than a web or mail address", text, html);
        }
    }
}

} // namespace

extern "C" int LLVMFuzzerInitialize(int*, char***)
{
    qputenv("QT_QPA_PLATFORM", "offscreen");
    static int argc = 1;
    static char name[] = "fuzz_richtext_topichtml";
    static char* argv[] = {name, nullptr};
    static QGuiApplication app(argc, argv);
    return 0;
}

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    const QString text = QString::fromUtf8(reinterpret_cast<const char*>(data), qsizetype(size));

    const QString html = ircToHtml(text);
    checkMarkup(text, html);

    const QString linked = linkifyHtml(html);
    if (ircTopicToHtml(text) != linked)
        fail("topic HTML differs from linkifyHtml(ircToHtml())", text, linked);

    // Linking adds anchors only: without them the markup is the plain HTML.
    static const QRegularExpression anchors(QStringLiteral(R"(<a href="[^"]*">|</a>)"));
    QString unlinked = linked;
    unlinked.remove(anchors);
    if (unlinked != html)
        fail("linking changed more than the anchors", text, linked);

    checkRendered(text, linked);
    return 0;
}
