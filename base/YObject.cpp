/*
 * Holds the common base of named objects and the message log they report to. Constructors record
 * an instance name and a class name, and LogMessage puts both in front of the formatted text. The
 * message goes to the debugger, and the global level and error flag decide whether it also goes to
 * a file.
 */
#include "base/YObject.h"

#include <cstdarg>
#include <cstdio>

#include "platform/core/Crt.h"
#include "platform/core/Debug.h"
#include "platform/core/Paths.h"
#include "platform/core/Time.h"

int g_iMsgLogLevel = 1;
int g_bMsgLogError = 0;
bool g_bMsgLogFirstWrite = true;

YObject::YObject(const char* name) : m_nInitCount(0)
{
    SafeStrCopy(m_szName, name);
    SafeStrCopy(m_szClassName, "YObject");
}

YObject::~YObject() {}

bool YObject::Release()
{
    return true;
}

void YObject::SetName(const char* text)
{
    SafeStrCopy(m_szName, text);
}

void YObject::SetClassName(const char* text)
{
    SafeStrCopy(m_szClassName, text);
}

YData::YData(const char* name) : YObject(name)
{
    // The base constructor has already stored "YObject"; the most derived constructor runs last,
    // so its name stays.
    SetClassName("YData");
}

YData::~YData() {}

bool YData::Release()
{
    return true;
}

YControl::YControl(const char* name) : YObject(name)
{
    SetClassName("YControl");
}

YControl::~YControl() {}

bool YControl::Release()
{
    return true;
}

void YObject::LogMessage(const YObject* object, const char* format, ...)
{
    if (g_iMsgLogLevel <= 0)
        return;

    // The calendar time in the 24-character form "Wed Jun 30 21:49:08 1993".
    static const char* const kDays[] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char* const kMonths[] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                          "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    SYSTEMTIME t;
    GetLocalTime(&t);
    char stamp[64];
    // Adding 11 modulo 12 maps month 1 to index 0 and month 12 to index 11, and stays inside the
    // table for any value.
    snprintf(stamp, sizeof(stamp), "%.3s %.3s%3d %.2d:%.2d:%.2d %d", kDays[t.wDayOfWeek % 7],
             kMonths[(t.wMonth + 11) % 12], t.wDay, t.wHour, t.wMinute, t.wSecond, t.wYear);

    char message[2048];
    message[0] = 0;
    if (format) {
        va_list args;
        va_start(args, format);
        vsnprintf(message, sizeof(message), format, args);
        va_end(args);
    }

    // The extra 160 bytes cover the stamp (up to 63), two names (up to 31 each) and the
    // punctuation.
    char line[2048 + 160];
    snprintf(line, sizeof(line), "%s [%s]\"%s\"%s\n", stamp, object ? object->m_szClassName : "",
             object ? object->m_szName : "", message);
    OutputDebugString(line);

    // Level 1 writes to the file just when the error flag is set, and a successful open uses that
    // flag up; level 2 and above write regardless.
    if (g_iMsgLogLevel < 2 && !g_bMsgLogError)
        return;
    FILE* f = PlatformFopen("Logs/Msg.log", g_bMsgLogFirstWrite ? "wt" : "at");
    if (!f)
        return;
    g_bMsgLogFirstWrite = false;
    fputs(line, f);
    fclose(f);
    g_bMsgLogError = 0;
}
