// 직원 명부: a console program that keeps a list of employees for one run.
//
// The user picks numbered commands from a menu: add an employee, show all
// employees as a table, delete an employee by resident registration number,
// or end the program. Every text it prints is code page 949 (Korean) bytes;
// this file is UTF-8, and each Korean text is written kText<"..."> and turned
// into CP949 while the program is compiled (src/cp949.h). Its answers are
// read word by word (src/answers.h). On the command line it answers --help
// and --version, and takes nothing else.

#include <cerrno>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <exception>
#include <new>
#include <optional>
#include <random>
#include <span>
#include <string>
#include <string_view>
#include <type_traits>

#include "answers.h"
#include "compact_text.h"
#include "console.h"
#include "cp949.h"
#include "number_index.h"
#include "pooled_list.h"

using cp949::kText;

// ---- Employee record -------------------------------------------------------
// One employee. Constructing a record prints a nine-line trace of its own
// construction; that trace is part of the program's normal output.

class CID
{
public:
    int m_idnum = 0;              // resident registration number (주민번호), the key for removal
    int m_pay_step = 0;           // pay step (호봉)
    int m_work_time = 0;          // working hours (근무시간)
    CompactText m_employeeName;   // name (이름)
    CompactText m_department;     // department (부서)

    // The parameters come in neither the fields' order nor the prompts'. A
    // text ends at its first NUL byte. Each trace line's constant text is one
    // piece, made while the program is compiled.
    CID(const char* name, int idnum, const char* department, int payStep, int workTime)
    {
        m_employeeName = CopyText(name, kText<"고용 노동자 이름 생성 strlen(name) : ">,
                                  kText<"m_employeeName 변수 초기화">,
                                  kText<"고용 노동자 이름 복사 m_employeeName : ">);

        m_idnum = idnum;
        out << kText<"고용 노동자 주민번호 생성 m_idnum : "> << m_idnum << EndLine;

        m_department = CopyText(department, kText<"고용 노동자 부서 생성 strlen(department) : ">,
                                kText<"m_department 변수 초기화">,
                                kText<"고용 노동자 부서 복사 m_department : ">);

        m_pay_step = payStep;
        out << kText<"고용 노동자 호봉 생성 m_pay_step : "> << m_pay_step << EndLine;

        m_work_time = workTime;
        out << kText<"고용 노동자 근무시간 생성 m_work_time : "> << m_work_time << EndLine;
    }

    // One table row. Only the values after the name have a width, and the
    // name has no separator, so a long registration number runs into it.
    void ShowEmployeeInfo() const
    {
        out << m_employeeName
            << Width{3} << m_idnum
            << Width{3} << m_department
            << Width{3} << m_pay_step
            << Width{3} << m_work_time << EndLine;
    }

private:
    // Gives `text` storage of its own, telling each step in three lines:
    // `measured` comes before the text's length, `cleared` tells of its
    // cleared room, and `copying` comes before the copy.
    static CompactText CopyText(const char* text, std::string_view measured, std::string_view cleared,
                                std::string_view copying)
    {
        const std::size_t length = std::strlen(text);
        out << measured << length << EndLine;

        CompactText copy(length);
        out << cleared << EndLine;

        out << copying;
        copy.Fill(std::string_view(text, length));
        out << copy << EndLine;
        return copy;
    }
};

// ---- The list --------------------------------------------------------------
// Every record, in the order it was added. The list owns its records: taking
// one out of the list destroys it.
//
// A scripted session may add and remove hundreds of thousands of employees,
// so a record costs no allocation of its own and removal never walks the
// list. `dq` keeps each record in a room of a pool, linked in the order of
// adding, from which a record leaves without the later ones moving (see
// src/pooled_list.h); `newestWith` finds, for every registration number, the
// oldest record that carries it, through a ring of the records that share it
// (see Entry), in one array of slots (src/number_index.h). AddToList,
// RemoveFirst and ClearList are the only code that changes the list or the
// index, so the two always agree.

// A record in the list, with the place of the next newer record that
// carries the same registration number. The newest one's points back at the
// oldest, so the records that share a number form a ring, and a record that
// shares it with none points at itself.
struct Entry;
using EmployeeList = PooledList<Entry>;
using Place = EmployeeList::Place;

struct Entry
{
    Entry(const char* name, int idnum, const char* department, int payStep, int workTime)
        : record(name, idnum, department, payStep, workTime)
    {
    }

    CID record;
    Place next = EmployeeList::kNowhere;   // the next newer record with the same number; from the newest, the oldest
};

EmployeeList dq;

// The multiplier that spreads registration numbers over the index's slots.
// The numbers come from whoever writes the session, so one fixed for good
// would let numbers be picked to share one slot, and make every add and
// removal look through all of them; one drawn at start-up leaves no such
// numbers to pick.
std::uint64_t DrawMultiplier()
{
    try {
        std::random_device device;
        return (std::uint64_t{device()} << 32 | device()) | 1;   // odd
    } catch (const std::exception&) {
        return 0x9e3779b97f4a7c15;   // no random source: still a good spread
    }
}

// The place of the newest record that carries each registration number; the
// oldest, the one the next removal takes, is the one after it on their ring.
// A number that no record carries has no entry.
NumberIndex newestWith(DrawMultiplier());
static_assert(std::is_same_v<NumberIndex::Value, Place>, "the index keeps places");

// Appends a record, built in place from the answers (which prints its
// trace), at the back of the list. What can fail comes first: room in the
// index, then the record in its room; either failing leaves `dq` and the
// index as they were.
void AddToList(const char* name, int idnum, const char* department, int payStep, int workTime)
{
    newestWith.MakeRoom();
    const Place added = dq.EmplaceBack(name, idnum, department, payStep, workTime);
    Entry& employee = dq[added];
    employee.next = added;   // a ring of one

    const auto kept = newestWith.TryAdd(employee.record.m_idnum, added);
    if (!kept.second) {   // joins the ring between the newest and the oldest
        Place& newest = kept.first;
        employee.next = dq[newest].next;
        dq[newest].next = added;
        newest = added;
    }
}

// Takes the earliest added record that carries `idnum` out of the list, which
// destroys it. False when no record carries it.
bool RemoveFirst(int idnum)
{
    Place* const found = newestWith.Find(idnum);
    if (!found)
        return false;
    const Place newest = *found;
    const Place oldest = dq[newest].next;
    if (oldest == newest)
        newestWith.Erase(idnum);
    else
        dq[newest].next = dq[oldest].next;   // the ring closes behind it
    dq.Erase(oldest);
    return true;
}

// Destroys every record, front to back.
void ClearList()
{
    newestWith.Clear();
    dq.Clear();
}

// ---- Screens ---------------------------------------------------------------

void ShowMenu()
{
    out << kText<"메뉴"> << EndLine;
    out << kText<"1.추가   2.보기   3.삭제   5.종료"> << EndLine;
}

// The table heading. It has no label for the pay step, and its widths are not
// the rows' widths, so the columns do not line up.
void ShowEmployeeInfoMSG()
{
    out << kText<"이름"> << Width{13} << kText<"주민 번호"> << Width{8} << kText<"부서">
        << Width{13} << kText<"근무시간"> << EndLine;
}

// ---- Commands --------------------------------------------------------------
// Each command reads its own answers afresh. Nothing typed is validated:
// duplicates, zeros, negative numbers and any text are accepted.

// Choice 1. The five prompts are nine bytes each, so the answers line up.
void AddEmployee()
{
    out << kText<"주민번호 ">;
    const int idnum = ReadNumber();
    out << kText<"부서     ">;
    const std::string department = ReadWord();
    out << kText<"이름     ">;
    const std::string name = ReadWord();
    out << kText<"호봉     ">;
    const int payStep = ReadNumber();
    out << kText<"근무시간 ">;
    const int workTime = ReadNumber();
    out << EndLine;

    AddToList(name.c_str(), idnum, department.c_str(), payStep, workTime);
}

// Choice 2.
void ListEmployees()
{
    ShowEmployeeInfoMSG();
    for (const Entry& entry : dq)
        entry.record.ShowEmployeeInfo();
}

// Choice 3. Only the first record with the number is removed.
void RemoveEmployee()
{
    out << kText<"찾을 주민번호 ">;
    const int idnum = ReadNumber();

    if (RemoveFirst(idnum))
        out << kText<"찾아서 삭제했습니다."> << EndLine;
    out << kText<"검색완료."> << EndLine;
}

// ---- Command line ----------------------------------------------------------
// The program takes no arguments of its own, but answers the two that every
// program installed on a system answers: --help and --version, in English
// and plain ASCII, so a pipe, a log and help2man read the same bytes
// everywhere. "--" alone ends the options and runs the menu, as no argument
// does. Any other argument is a mistake, named in one line on standard
// error, and the menu never starts: a script that names a session file
// instead of redirecting it stops at once instead of waiting at the menu.

enum class Request { kMenu, kHelp, kVersion, kMistake };

constexpr int kUsageStatus = 2;   // the command line is wrong, as coreutils say it

// The version, project()'s in CMakeLists.txt, which the packages carry too.
constexpr std::string_view kVersion = EMPLOYEES_VERSION;

void ShowHelp()
{
    out << "Usage: employees [--]" << EndLine
        << "  or:  employees --help" << EndLine
        << "  or:  employees --version" << EndLine
        << "Keep a list of employees in memory for one run, in Korean (CP949)." << EndLine
        << EndLine
        << "A numbered menu adds an employee, lists them all, deletes one by" << EndLine
        << "resident registration number, or ends the run. The answers are read" << EndLine
        << "as words from standard input, so a whole session can come from a file:" << EndLine
        << "  employees < session.txt" << EndLine
        << EndLine
        << "  --help     show this help and exit" << EndLine
        << "  --version  show the version and the licence and exit" << EndLine
        << "  --         end the options: alone, run the menu as no argument does" << EndLine
        << EndLine
        << "Manual page: man employees (on Windows, README.md beside the program)." << EndLine;
}

void ShowVersion()
{
    out << "employees " << kVersion << EndLine
        << "MIT licence: anyone may use, change and pass it on; no warranty." << EndLine;
}

// An argument as it can be shown on any terminal and in any log: the
// program cannot know the character set it was typed in, so every byte but
// printable ASCII is written \xHH.
std::string Printable(std::string_view argument)
{
    constexpr std::string_view kHex = "0123456789abcdef";
    std::string shown;
    for (const char c : argument) {
        const auto byte = static_cast<unsigned char>(c);
        if (byte >= 0x20 && byte < 0x7f) {
            shown.push_back(c);
        } else {
            shown += "\\x";
            shown.push_back(kHex[byte >> 4]);
            shown.push_back(kHex[byte & 0xf]);
        }
    }
    return shown;
}

// What the arguments (the program's name left out) ask for. The first one
// decides, and after "--" none is an option. A mistake is told here.
Request ReadCommandLine(std::span<char* const> arguments)
{
    const bool optionsEnded = !arguments.empty() && arguments.front() == std::string_view("--");
    if (optionsEnded)
        arguments = arguments.subspan(1);
    if (arguments.empty())
        return Request::kMenu;

    const std::string_view first = arguments.front();
    if (!optionsEnded && first == "--help")
        return Request::kHelp;
    if (!optionsEnded && first == "--version")
        return Request::kVersion;
    if (!optionsEnded && first.size() > 1 && first.front() == '-')
        ReportUsageError("unknown option '" + Printable(first) + "' (try employees --help)");
    else
        ReportUsageError("unexpected argument '" + Printable(first) +
                         "': answers come from standard input (try employees --help)");
    return Request::kMistake;
}

// ---- main ------------------------------------------------------------------
// One pass per command: menu, choice, command, and an empty line. The run
// ends with choice 5 or when the input ends while the menu waits for a choice.

void RunMenu()
{
    for (;;) {
        ShowMenu();
        out << kText<"선택: ">;
        const std::optional<int> choice = ReadChoice();
        out << EndLine;

        if (!choice || *choice == 5)
            break;
        switch (*choice) {
        case 1: AddEmployee(); break;
        case 2: ListEmployees(); break;
        case 3: RemoveEmployee(); break;
        default: break;   // no such command; 4 is not on the menu
        }
        out << EndLine;
    }
}

// Exit status 0 when the run ends as it should, 1 when standard input or
// output fails or memory runs out, 2 when the command line is wrong. Either
// way every record is destroyed and what was printed before a failure
// reaches standard output if it can.
int main(int argc, char* argv[])
{
    int status = 0;
    try {
        const std::span<char* const> command(argv, static_cast<std::size_t>(argc));
        switch (ReadCommandLine(command.subspan(command.empty() ? 0 : 1))) {
        case Request::kMenu: RunMenu(); break;
        case Request::kHelp: ShowHelp(); break;
        case Request::kVersion: ShowVersion(); break;
        case Request::kMistake: status = kUsageStatus; break;
        }
        out.Flush();   // a failure in the last flush counts too
    } catch (const ConsoleError& failure) {
        ReportFailure(failure.what, failure.error);
        status = 1;
    } catch (const std::bad_alloc&) {
        status = 1;
        try {
            out.Flush();   // needs no memory: the buffer is fixed
            ReportFailure(kText<"메모리가 부족합니다">.c_str(), ENOMEM);   // out of memory
        } catch (const ConsoleError& failure) {
            ReportFailure(failure.what, failure.error);
        }
    }

    ClearList();   // destroys every record, silently
    return status;
}
