// The named-object family of the window toolkit and the configuration readers, and the
// message log (debugger output, and Logs/Msg.log after a reported error).
#pragma once

class YObject {
public:
    explicit YObject(const char* name = nullptr);
    virtual ~YObject();
    virtual bool Release();

    void SetName(const char* text);
    void SetClassName(const char* text);
    // A message attributed to the object (null for none), written as the message level says.
    static void LogMessage(const YObject* object, const char* format, ...)
            __attribute__((format(printf, 2, 3)));

    char m_szName[32];
    char m_szClassName[32];
    int m_nInitCount;
};

class YData : public YObject {
public:
    explicit YData(const char* name = nullptr);
    ~YData() override;
    bool Release() override;
};

class YControl : public YObject {
public:
    explicit YControl(const char* name = nullptr);
    ~YControl() override;
    bool Release() override;
};

extern int g_iMsgLogLevel;
extern int g_bMsgLogError;
extern bool g_bMsgLogFirstWrite;
