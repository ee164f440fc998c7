#ifndef MAILKEEP_PLUGIN_FILTERDLLMESSAGE_H
#define MAILKEEP_PLUGIN_FILTERDLLMESSAGE_H
/*
 * The interface between the program and the filter plug-in library
 * ("Filters.so" in the program folder): the message record that the program
 * builds for one call of FilterMessage, and the two entry points the library
 * exports by their plain names.
 *
 * Both sides include this one header. It is plain C so that the layout is
 * whatever the platform's C ABI gives plain structs: natural alignment,
 * 8-byte pointers on x86-64. The static assertions below pin that layout, so
 * a change to it shows up as a build failure on both sides, never as a
 * library that misreads the program's record.
 *
 * Rules for everything passed to the library:
 *  - every text is 8-bit and zero-terminated; a length field counts the
 *    terminating zero (text length + 1);
 *  - a text pointer is never null, except FormattedBody/FormattedBodyLower of
 *    a text part (both null together when the program has no converted text);
 *  - TextParts and Attachments are null exactly when their count is 0;
 *  - everything is owned by the caller and valid only during the call; the
 *    library reads it and neither changes nor keeps any of it.
 */
#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* One text part of the message, in the order of the message's parts. */
typedef struct TFilterDllTextPart {
    uint16_t HeaderLength;          /* length of Header + 1 */
    uint32_t BodyLength;            /* length of Body + 1 */
    const char* Header;             /* the part's own header lines (at most 65534 characters) */
    const char* Body;               /* the part's body text, never cut */
    const char* BodyLower;          /* Body in lower case */
    const char* FormattedBody;      /* the body as compressed text; may be null */
    const char* FormattedBodyLower; /* FormattedBody in lower case; null exactly when it is */
} TFilterDllTextPart;

/* One attachment, in the order of the message's attachments. */
typedef struct TFilterDllAttachment {
    uint16_t HeaderLength;   /* length of Header + 1 */
    uint16_t FileNameLength; /* length of FileName + 1 */
    const char* Header;      /* the attachment's part header lines (at most 65534 characters) */
    const char* FileName;    /* full path of the file the program saved the attachment to */
} TFilterDllAttachment;

/* The message, passed by address for one call of FilterMessage. */
typedef struct TFilterDllMessage {
    uint8_t Priority;          /* 0 highest, 1 high, 2 normal, 3 low, 4 lowest */
    double Date;               /* days since 1899-12-30, the fraction being the time of day */
    uint32_t Size;             /* size in bytes as the POP3 server reported it */
    uint16_t HeaderLength;     /* length of Header + 1 */
    uint16_t TextPartCount;    /* elements of TextParts */
    uint16_t AttachmentCount;  /* elements of Attachments */
    const char* Header;        /* header lines joined by CR LF, encoded words decoded, at most 65534 characters */
    const char* HeaderLower;   /* Header in lower case */
    const char* Subject;       /* value of the Subject field */
    const char* SubjectLower;  /* Subject in lower case */
    const TFilterDllTextPart* TextParts;     /* null when TextPartCount is 0 */
    const TFilterDllAttachment* Attachments; /* null when AttachmentCount is 0 */
} TFilterDllMessage;

/* Size of the caller's reason buffer; a reason is at most 127 characters and a zero. */
#define FILTER_DLL_REASON_BUFFER_SIZE 128
/* FilterMessage's answer when it has no verdict (255 in its low byte). */
#define FILTER_DLL_NO_VERDICT (-1)

/* The exports, looked up by these names. */
#define FILTER_DLL_FILTER_MESSAGE_NAME "FilterMessage"
#define FILTER_DLL_GET_VERSION_NAME "GetFiltersDllVersion"

/*
 * FilterMessage(verdict, message, reason, recipients)
 *   verdict:    the program's own filters' verdict so far, a signed byte widened
 *               (0..6 an action, -2 a friend, -1 nothing matched); not read.
 *   message:    the record above, read-only.
 *   reason:     FILTER_DLL_REASON_BUFFER_SIZE bytes of the caller's memory.
 *   recipients: the complaint recipients word (1 sender, 2 reply address,
 *               4 abuse, 8 postmaster, 16 webmaster).
 * Result: an action code 0..6 after writing a zero-terminated reason and the
 * recipients word; or FILTER_DLL_NO_VERDICT with neither output touched.
 */
typedef int32_t (*TFilterMessageProc)(int32_t verdict, const TFilterDllMessage* message, char* reason,
                                      uint16_t* recipients);

/* GetFiltersDllVersion(year, month, day, build): writes the library's build
 * date and build number; the result is nonzero and carries no meaning. */
typedef int32_t (*TGetFiltersDllVersionProc)(uint16_t* year, uint8_t* month, uint8_t* day, uint8_t* build);

#ifdef __cplusplus
}
#define FILTER_DLL_STATIC_ASSERT(condition, text) static_assert(condition, text)
#else
#define FILTER_DLL_STATIC_ASSERT(condition, text) _Static_assert(condition, text)
#endif

/* The 64-bit layout that both sides were built for. */
FILTER_DLL_STATIC_ASSERT(sizeof(void*) == 8, "the plug-in record is laid out for 64-bit pointers");
FILTER_DLL_STATIC_ASSERT(sizeof(double) == 8, "Date is an 8-byte float");

FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllTextPart, HeaderLength) == 0, "TFilterDllTextPart layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllTextPart, BodyLength) == 4, "TFilterDllTextPart layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllTextPart, Header) == 8, "TFilterDllTextPart layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllTextPart, Body) == 16, "TFilterDllTextPart layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllTextPart, BodyLower) == 24, "TFilterDllTextPart layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllTextPart, FormattedBody) == 32, "TFilterDllTextPart layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllTextPart, FormattedBodyLower) == 40, "TFilterDllTextPart layout");
FILTER_DLL_STATIC_ASSERT(sizeof(TFilterDllTextPart) == 48, "TFilterDllTextPart size");

FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllAttachment, HeaderLength) == 0, "TFilterDllAttachment layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllAttachment, FileNameLength) == 2, "TFilterDllAttachment layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllAttachment, Header) == 8, "TFilterDllAttachment layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllAttachment, FileName) == 16, "TFilterDllAttachment layout");
FILTER_DLL_STATIC_ASSERT(sizeof(TFilterDllAttachment) == 24, "TFilterDllAttachment size");

FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, Priority) == 0, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, Date) == 8, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, Size) == 16, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, HeaderLength) == 20, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, TextPartCount) == 22, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, AttachmentCount) == 24, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, Header) == 32, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, HeaderLower) == 40, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, Subject) == 48, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, SubjectLower) == 56, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, TextParts) == 64, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(offsetof(TFilterDllMessage, Attachments) == 72, "TFilterDllMessage layout");
FILTER_DLL_STATIC_ASSERT(sizeof(TFilterDllMessage) == 80, "TFilterDllMessage size");

#undef FILTER_DLL_STATIC_ASSERT

#endif /* MAILKEEP_PLUGIN_FILTERDLLMESSAGE_H */
