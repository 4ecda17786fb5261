#include "cli/help.h"

#include "about/commands.h"
#include "cli/command_line.h"

#include <QString>

#include <map>

namespace tovrel {

namespace {

const QString mainHelp =
    QStringLiteral("用法：tovrel [命令 [选项] [参数...]]\n"
                   "\n"
                   "不带命令时打开窗口。命令：\n"
                   "  shorten [-s 服务框] [--prompt 标题=值] [--json] 链接...   缩短链接，每个短链接一行\n"
                   "  shorten --clipboard [-s 服务框]           缩短剪贴板中的链接，短链接放回剪贴板\n"
                   "  expand [--json] 链接...                   逐跳查看短链接的去向\n"
                   "  qr [-o 文件.png|文件.svg] [--size 像素] 文本   生成二维码，不带 -o 时画在终端中\n"
                   "  services [--json]                         列出 21 个服务框\n"
                   "  history [--search 文本] [--limit 条数] [--json|--csv]   列出缩短过的链接，新的在前\n"
                   "\n"
                   "  -h, --help       显示本帮助；tovrel 命令 --help 显示该命令的帮助\n"
                   "  -V, --version    显示版本\n"
                   "\n"
                   "退出状态：0 全部成功，1 有失败，2 命令行有误。\n"
                   "服务框取自服务配置文件 ~/.config/tovrel/services.json，与窗口相同。\n");

const std::map<QString, QString> commandHelp = {
    {QStringLiteral("shorten"),
     QStringLiteral(
         "用法：tovrel shorten [-s 服务框] [--prompt 标题=值]... [--json] 链接...\n"
         "      tovrel shorten --clipboard [-s 服务框] [--prompt 标题=值]...\n"
         "\n"
         "请服务框的服务缩短每个链接，按给出的顺序每行输出一个短链接。失败的链接不输出，\n"
         "失败的文字和原因写到标准错误。\n"
         "\n"
         "  -s, --service 服务框   1 到 21 的编号或服务名称；不给出时用服务配置文件中的 \"default\"\n"
         "  --prompt 标题=值       服务要询问的值（服务配置中的 {prompt:标题}），可重复；\n"
         "                         没有默认值的提示都要给出，否则是命令行错误\n"
         "  --json                 每个链接输出一行 JSON：long、short、box、service、error\n"
         "  --clipboard            缩短剪贴板中的链接，把短链接放回剪贴板并发出桌面通知\n"
         "\n"
         "退出状态：0 全部成功，1 有链接失败，2 命令行有误。\n")},
    {QStringLiteral("expand"),
     QStringLiteral(
         "用法：tovrel expand [--json] 链接...\n"
         "\n"
         "逐跳跟随链接的跳转（HEAD 请求，服务器拒绝 HEAD 时用 GET 且不读取内容），不发送 Cookie，\n"
         "最多 10 次跳转、60 秒。每一跳输出一行：状态码和地址；最后一行是最终地址。\n"
         "从 https 跳到 http 的跳转只报告，不跟随。多个链接之间空一行。\n"
         "\n"
         "  --json    每个链接输出一行 JSON：url、hops（address、status）、final、error\n"
         "\n"
         "退出状态：0 全部到达最终地址，1 有链接失败，2 命令行有误。\n")},
    {QStringLiteral("qr"),
     QStringLiteral("用法：tovrel qr [-o 文件.png|文件.svg] [--size 像素] 文本\n"
                    "\n"
                    "生成文本的二维码（UTF-8），与窗口中“另存为…”保存的相同。\n"
                    "\n"
                    "  -o, --output 文件   写入 PNG 或 SVG 文件（按扩展名）；不给出时用半块字符画在终端中\n"
                    "  --size 像素         PNG 的边长，175 到 2048，默认 512\n"
                    "\n"
                    "退出状态：0 成功，1 失败，2 命令行有误。\n")},
    {QStringLiteral("services"),
     QStringLiteral(
         "用法：tovrel services [--json]\n"
         "\n"
         "列出 21 个服务框：编号、名称、内置或配置、请求方法、主机。不显示密钥、查询参数或请求头的值。\n"
         "\n"
         "  --json    每个服务框输出一行 JSON：box、name、kind、method、host、default\n")},
    {QStringLiteral("history"),
     QStringLiteral(
         "用法：tovrel history [--search 文本] [--limit 条数] [--json|--csv]\n"
         "\n"
         "列出历史记录中缩短过的链接，新的在前，每条一行：时间、服务、短链接、长链接，以制表符分隔。\n"
         "历史记录在 ~/.local/share/tovrel/history.sqlite，与窗口中的“历史记录”相同。\n"
         "\n"
         "  --search 文本   只列出长链接、短链接或服务名称中含有该文本的记录\n"
         "  --limit 条数    最多列出这么多条\n"
         "  --json          每条输出一行 JSON：time、box、service、host、long、short、source\n"
         "  --csv           输出 CSV（UTF-8，带字节顺序标记），与窗口中“导出 CSV”相同\n"
         "\n"
         "退出状态：0 成功，1 无法读取历史记录，2 命令行有误。\n")},
};

void print(std::FILE* to, const QString& text) {
    const QByteArray utf8 = text.toUtf8();
    std::fwrite(utf8.constData(), 1, static_cast<std::size_t>(utf8.size()), to);
}

} // namespace

std::optional<int> answerWithoutModel(const QStringList& args, std::FILE* out, std::FILE* err) {
    const QString command = args.value(0);
    if (command == QLatin1String("-h") || command == QLatin1String("--help") ||
        command == QLatin1String("help")) {
        print(out, mainHelp);
        return exitDone;
    }
    if (command == QLatin1String("-V") || command == QLatin1String("--version")) {
        print(out, QStringLiteral("tovrel %1\n").arg(QLatin1String(versionText)));
        return exitDone;
    }
    const auto help = commandHelp.find(command);
    if (help == commandHelp.end()) {
        print(err, QStringLiteral("tovrel：未知命令 %1\n\n").arg(command));
        print(err, mainHelp);
        return exitUsage;
    }
    const QStringList rest = args.mid(1);
    if (rest.contains(QLatin1String("-h")) || rest.contains(QLatin1String("--help"))) {
        print(out, help->second);
        return exitDone;
    }
    return std::nullopt;
}

} // namespace tovrel
