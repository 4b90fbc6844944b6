// The texts of every event line the gateway writes into its log, in one place: the operator's
// manual explains each of them, and a check compares this list with the manual.
//
// Texts are UTF-8 here; the log holds them in Windows-1251 (W1251). A line composed with variable
// parts (an item, a host, a number) is given as its fixed pieces in the order they stand in the
// line. Some texts keep an odd spelling on purpose (the Latin "a" in "aсинхр", the English advise
// lines): operators and their tools know the lines by these exact bytes.
#pragma once

#include <array>
#include <string_view>

namespace velkaro::event_line {

// Start and stop.
inline constexpr std::string_view kProgramStart = "Пуск программы";
inline constexpr std::string_view kProgramStop = "Останов программы";
inline constexpr std::string_view kIniConflict = "Ошибка в INI-файлах";
inline constexpr std::string_view kNoTray = "Нет области уведомлений: значок VELKARO не показан";

// The OPC server and its groups. A group or an item is named by its group's label.
inline constexpr std::string_view kOpcConnected = "Установлено соединение с OPC";
inline constexpr std::string_view kOpcNotCreated = "Невозможно создать сервер OPC";
// Right after kOpcNotCreated, once for each cause in a run of failed attempts: which call failed.
inline constexpr std::string_view kOpcNotCreatedCall = "Ошибка создания сервера OPC: вызов ";  // + call
inline constexpr std::string_view kOpcNotCreatedResult = " вернул ";                         // + 0xHHHHHHHH
inline constexpr std::string_view kOpcLost = "Нет соединения по OPC";
inline constexpr std::string_view kGroupNotCreated = "Невозможно создать гр.\"";  // + label + "\""
inline constexpr std::string_view kItemNotAdded = "Невозможно добавить канал ";  // + item ID
inline constexpr std::string_view kItemNotAddedGroup = " в гр.\"";              // + label + "\""
inline constexpr std::string_view kChannelsAdded = "Добавлено ";                // + count
inline constexpr std::string_view kChannelsAddedTail = " каналов";
inline constexpr std::string_view kAsyncAdviseFailed = "Failed to set up IDataObject advise callback";
inline constexpr std::string_view kLoadedAdviseFailed = "Failed to set up advise callback";

// Reads and writes of the channels and the diagnostic items.
inline constexpr std::string_view kReadLoadedFailed = "Невозможно прочитать один из aсинхр.загр.каналов!";
inline constexpr std::string_view kReadSynchronousFailed = "Невозможно прочитать один из синхр. каналов!";
inline constexpr std::string_view kWriteLoadedFailed = "Невозможно записать в один из асинхр.загр. каналов!";
inline constexpr std::string_view kWriteAsynchronousFailed = "Невозможно записать в один из асинхр. каналов!";
inline constexpr std::string_view kWriteSynchronousFailed = "Невозможно записать в один из синхр. каналов!";
inline constexpr std::string_view kWriteDiagnosticFailed = "Невозможно записать в один из диагностических каналов!";

// The peer link.
inline constexpr std::string_view kTcpConnected = "Установлено соединение по TCP/IP с ";  // + host
inline constexpr std::string_view kTcpReadError = "Ошибка получения данных по TCP/IP";
inline constexpr std::string_view kFrameTooShort = "Ошибка получения данных по TCP/IP(";  // + records
inline constexpr std::string_view kFrameTooShortTail = " значений)";
inline constexpr std::string_view kFrameChecksum = "Ошибка получения данных по TCP/IP (ошибка в контр.сумме)";
inline constexpr std::string_view kSectionNotFetched = "Ошибка получения списка каналов ";  // + section
inline constexpr std::string_view kSectionNotFetchedTail = " по TCP/IP";
inline constexpr std::string_view kOwnListTooLong = "Ошибка в INI-файле";  // + the too-long pieces
inline constexpr std::string_view kPeerListTooLong = "Ошибка в INI-файле хоста ";  // + host + the pieces
inline constexpr std::string_view kTooLongSection = ": в секции ";  // + section
inline constexpr std::string_view kTooLongMore = " больше ";        // + the most channels
inline constexpr std::string_view kTooLongChannels = " каналов";
inline constexpr std::string_view kIncomingCut = "Прервано входящее соединение по TCP/IP: запрос или ответ не передан вовремя";
inline constexpr std::string_view kOutgoingCut = "Прервано соединение по TCP/IP: ответ не получен вовремя";
inline constexpr std::string_view kRefusedUnknownPeer = "Отклонено соединение по TCP/IP с чужого адреса ";  // + address
inline constexpr std::string_view kRefusedOverCapacity =
    "Отклонено соединение по TCP/IP: слишком много одновременных соединений";
inline constexpr std::string_view kListenFailed = "Невозможно открыть порт TCP/IP для приёма соединений: ";  // + reason

// The channel lists.
inline constexpr std::string_view kListChanged = "Изменён список каналов в секции ";  // + section
inline constexpr std::string_view kPeerKeepsOldLists = "Обмен значениями приостановлен: хост ";  // + host
inline constexpr std::string_view kPeerKeepsOldListsTail = " не загрузил изменённые списки каналов";

// The start-up alignment and the values.
inline constexpr std::string_view kFirstValuesReceived = "Получены первые значения загружаемых каналов";
inline constexpr std::string_view kAlignmentDone = "Инициализация закончена (Переданы первые значения каналов)";
inline constexpr std::string_view kNotANumber = "Значение канала ";  // + item
inline constexpr std::string_view kNotANumberTail = " не является числом";

// One event line as its fixed pieces in order; a composed line has its variable parts between and
// after them. Unused pieces are empty.
using LineForm = std::array<std::string_view, 4>;

// Every event line the gateway can write.
inline constexpr std::array kAllLines = {
    LineForm{kProgramStart},
    LineForm{kProgramStop},
    LineForm{kIniConflict},
    LineForm{kNoTray},
    LineForm{kOpcConnected},
    LineForm{kOpcNotCreated},
    LineForm{kOpcNotCreatedCall, kOpcNotCreatedResult},
    LineForm{kOpcLost},
    LineForm{kGroupNotCreated},
    LineForm{kItemNotAdded, kItemNotAddedGroup},
    LineForm{kChannelsAdded, kChannelsAddedTail},
    LineForm{kAsyncAdviseFailed},
    LineForm{kLoadedAdviseFailed},
    LineForm{kReadLoadedFailed},
    LineForm{kReadSynchronousFailed},
    LineForm{kWriteLoadedFailed},
    LineForm{kWriteAsynchronousFailed},
    LineForm{kWriteSynchronousFailed},
    LineForm{kWriteDiagnosticFailed},
    LineForm{kTcpConnected},
    LineForm{kTcpReadError},
    LineForm{kFrameTooShort, kFrameTooShortTail},
    LineForm{kFrameChecksum},
    LineForm{kSectionNotFetched, kSectionNotFetchedTail},
    LineForm{kOwnListTooLong, kTooLongSection, kTooLongMore, kTooLongChannels},
    LineForm{kPeerListTooLong, kTooLongSection, kTooLongMore, kTooLongChannels},
    LineForm{kIncomingCut},
    LineForm{kOutgoingCut},
    LineForm{kRefusedUnknownPeer},
    LineForm{kRefusedOverCapacity},
    LineForm{kListenFailed},
    LineForm{kListChanged},
    LineForm{kPeerKeepsOldLists, kPeerKeepsOldListsTail},
    LineForm{kFirstValuesReceived},
    LineForm{kAlignmentDone},
    LineForm{kNotANumber, kNotANumberTail},
};

}  // namespace velkaro::event_line
