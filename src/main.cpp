// 직원 명부: a console program that keeps a list of employees for one run.
//
// The user picks numbered commands from a menu: add an employee, show all
// employees as a table, delete an employee by resident registration number,
// or end the program. Every text it prints is code page 949 (Korean) bytes;
// this file is UTF-8 and the compiler turns its literals into CP949.

#include <algorithm>
#include <array>
#include <climits>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <iomanip>
#include <iostream>
#include <iterator>
#include <list>
#include <memory>
#include <optional>
#include <random>
#include <streambuf>
#include <string>
#include <unordered_map>
#include <utility>

#ifdef _WIN32
#include <io.h>
#else
#include <cerrno>
#include <unistd.h>
#endif

// ---- Console output --------------------------------------------------------
// Lines end with '\n' alone. Output is flushed when the program is about to
// wait for input (see ConsoleInput) and at exit, which is all a person at the
// console needs; flushing every line would cost a system call per line.

// A compiler that left the literals in UTF-8 would print mojibake on a Korean
// console: "메뉴" is two syllables, two bytes each, in code page 949.
static_assert(sizeof("메뉴") == 5, "string literals must be compiled to code page 949");

// Ends a line. The benchmark's reference build flushes here, as a console
// program that flushes every line would.
std::ostream& EndLine(std::ostream& out)
{
#ifdef EMPLOYEES_FLUSH_EVERY_LINE
    return out << std::endl;
#else
    return out.put('\n');
#endif
}

// ---- Employee record -------------------------------------------------------
// One employee. Constructing a record prints a nine-line trace of its own
// construction; that trace is part of the program's normal output.

class CID
{
public:
    int m_idnum = 0;                          // resident registration number (주민번호), the key for removal
    int m_pay_step = 0;                       // pay step (호봉)
    int m_work_time = 0;                      // working hours (근무시간)
    std::unique_ptr<char[]> m_employeeName;   // name (이름), NUL-terminated
    std::unique_ptr<char[]> m_department;     // department (부서), NUL-terminated

    // The parameters come in neither the fields' order nor the prompts'.
    CID(const char* name, int idnum, const char* department, int payStep, int workTime)
    {
        m_employeeName = CopyText("이름", "name", "m_employeeName", name);

        std::cout << "고용 노동자 주민번호 생성 ";
        m_idnum = idnum;
        std::cout << "m_idnum : " << m_idnum << EndLine;

        m_department = CopyText("부서", "department", "m_department", department);

        std::cout << "고용 노동자 호봉 생성 ";
        m_pay_step = payStep;
        std::cout << "m_pay_step : " << m_pay_step << EndLine;

        std::cout << "고용 노동자 근무시간 생성 ";
        m_work_time = workTime;
        std::cout << "m_work_time : " << m_work_time << EndLine;
    }

    // One table row. Only the values after the name have a width, and the
    // name has no separator, so a long registration number runs into it.
    void ShowEmployeeInfo() const
    {
        std::cout << m_employeeName.get()
                  << std::setw(3) << m_idnum
                  << std::setw(3) << m_department.get()
                  << std::setw(3) << m_pay_step
                  << std::setw(3) << m_work_time << EndLine;
    }

private:
    // Gives `text` a buffer of its own, its length plus one for the NUL,
    // telling each step: `label` is the field in Korean, `param` the
    // constructor's parameter and `member` the field's name.
    static std::unique_ptr<char[]> CopyText(const char* label, const char* param,
                                            const char* member, const char* text)
    {
        std::cout << "고용 노동자 " << label << " 생성 ";
        const std::size_t length = std::strlen(text);
        std::cout << "strlen(" << param << ") : " << length << EndLine;

        auto buffer = std::make_unique<char[]>(length + 1);   // comes cleared to zero bytes
        std::cout << member << " 변수 초기화" << EndLine;

        std::cout << "고용 노동자 " << label << " 복사 ";
        std::memcpy(buffer.get(), text, length + 1);
        std::cout << member << " : " << buffer.get() << EndLine;
        return buffer;
    }
};

// ---- The list --------------------------------------------------------------
// Every record, in the order it was added. The list owns its records: taking
// one out of the list destroys it.
//
// A scripted session may add and remove hundreds of thousands of employees,
// so removal never walks the list. `dq` is a linked list, from which a record
// leaves without the later ones moving, and `idnumIndex` keeps, for every
// registration number, where its records stand in `dq`, oldest first. A hash
// index costs an add next to nothing; an ordered tree would make every add
// pay for a logarithmic insertion. AddToList, RemoveFirst and ClearList are
// the only code that changes either, so the two always agree.

using EmployeeList = std::list<std::unique_ptr<CID>>;

EmployeeList dq;

// Spreads registration numbers over the index's buckets. The numbers come
// from whoever writes the session, and the standard hash of an int is the int
// itself, so numbers picked to fall in one bucket would make every add and
// removal walk one long chain. A multiplier drawn at start-up (multiply-shift
// hashing) leaves no set of numbers that can be picked to collide.
class IdnumHash
{
public:
    std::size_t operator()(int idnum) const noexcept
    {
        const std::uint64_t mixed = m_multiplier * static_cast<std::uint32_t>(idnum);
        return static_cast<std::size_t>(mixed >> 32);
    }

private:
    static std::uint64_t DrawMultiplier()
    {
        try {
            std::random_device device;
            return (std::uint64_t{device()} << 32 | device()) | 1;   // odd
        } catch (const std::exception&) {
            return 0x9e3779b97f4a7c15;   // no random source: still a good spread
        }
    }

    std::uint64_t m_multiplier = DrawMultiplier();
};

// Where the records that carry one registration number stand in `dq`, in the
// order they were added. A number that no record carries has no entry.
using Places = std::list<EmployeeList::iterator>;
std::unordered_map<int, Places, IdnumHash> idnumIndex;

// Appends a record at the back of the list. Its list node and its index node
// are made aside and linked in last, which cannot fail, so a failed
// allocation leaves `dq` and the index as they were.
void AddToList(std::unique_ptr<CID> employee)
{
    EmployeeList added;
    added.push_back(std::move(employee));
    Places place{added.begin()};
    Places& places = idnumIndex[added.front()->m_idnum];

    places.splice(places.end(), place);
    dq.splice(dq.end(), added);   // the iterator in the index stays valid
}

// Takes the earliest added record that carries `idnum` out of the list, which
// destroys it. False when no record carries it.
bool RemoveFirst(int idnum)
{
    const auto found = idnumIndex.find(idnum);
    if (found == idnumIndex.end())
        return false;
    Places& places = found->second;
    dq.erase(places.front());
    places.pop_front();
    if (places.empty())
        idnumIndex.erase(found);
    return true;
}

// Destroys every record, front to back.
void ClearList()
{
    idnumIndex.clear();
    while (!dq.empty())
        dq.pop_front();
}

// ---- Console input ---------------------------------------------------------
// Answers are read word by word: white space (bytes 9 to 13 and 32) is
// skipped and a word ends before the next white space, so several answers may
// be typed on one line. No byte of a CP949 character is white space, so a
// Hangul word is never split.

// Standard input, read in large blocks. Before it asks the system for more
// bytes, which is the only time the program may wait, it flushes what has
// been printed, so the prompt is always on the screen while the user types.
// Whether the bytes already buffered hold the next answer cannot be told in
// advance, so the flush belongs here and nowhere else.
class ConsoleInput : public std::streambuf
{
protected:
    int_type underflow() override
    {
        if (gptr() < egptr())
            return traits_type::to_int_type(*gptr());
        if (m_ended)
            return traits_type::eof();

        std::cout.flush();
        const long count = ReadSome(m_buffer.data(), m_buffer.size());
        if (count <= 0) {
            // End of input is final: on a terminal another read would wait
            // for more typing after the user has said there is no more.
            m_ended = true;
            return traits_type::eof();
        }
        setg(m_buffer.data(), m_buffer.data(), m_buffer.data() + count);
        return traits_type::to_int_type(*gptr());
    }

private:
    // Reads at most `size` bytes of standard input: how many came, or 0 or
    // less at its end or on an error, which ends the input all the same.
    static long ReadSome(char* into, std::size_t size)
    {
#ifdef _WIN32
        return _read(0, into, static_cast<unsigned>(size));
#else
        for (;;) {
            const ssize_t count = read(STDIN_FILENO, into, size);
            if (count >= 0 || errno != EINTR)
                return static_cast<long>(count);
        }
#endif
    }

    std::array<char, 64 * 1024> m_buffer{};
    bool m_ended = false;   // the input has ended; nothing more will come
};

ConsoleInput consoleInput;

void SetUpConsole()
{
    std::ios::sync_with_stdio(false);   // let std::cout buffer on its own
    std::cin.rdbuf(&consoleInput);
#ifndef EMPLOYEES_FLUSH_EVERY_LINE
    std::cin.tie(nullptr);              // ConsoleInput flushes when it must
#endif
}

// The same bytes that the streams' "C" locale, which the program never
// changes, counts as white space when it reads a word.
bool IsSpace(int byte)
{
    return byte == ' ' || (byte >= '\t' && byte <= '\r');
}

// Drops the bytes up to the next white space or the end of input.
void DropRestOfWord()
{
    std::streambuf& input = *std::cin.rdbuf();
    int byte = input.sgetc();
    while (byte != std::char_traits<char>::eof() && !IsSpace(byte))
        byte = input.snextc();
}

// One word, as typed; empty when the input has ended first.
std::string ReadWord()
{
    std::string word;
    std::cin >> word;
    return word;
}

// A number word by atoi's rules: an optional sign and the leading digits
// count, the rest is ignored, no digits give 0. Beyond the 32-bit range the
// number stops at the nearer bound instead of wrapping around.
int ToInt(const std::string& word)
{
    const long value = std::strtol(word.c_str(), nullptr, 10);
    return static_cast<int>(std::clamp<long>(value, INT_MIN, INT_MAX));
}

// The menu choice: an optional sign and decimal digits, read up to the last
// digit, so "2abc" gives 2 and leaves "abc" for the next read. A word that
// gives no 32-bit number is dropped up to the next white space and counts as
// 0, which no command answers to. Nothing at all once the input has ended.
std::optional<int> ReadChoice()
{
    std::cin >> std::ws;
    if (std::cin.peek() == std::char_traits<char>::eof())
        return std::nullopt;

    int choice = 0;
    if (std::cin >> choice)
        return choice;

    std::cin.clear();
    DropRestOfWord();
    return 0;
}

// ---- Screens ---------------------------------------------------------------

void ShowMenu()
{
    std::cout << "메뉴" << EndLine;
    std::cout << "1.추가   2.보기   3.삭제   5.종료" << EndLine;
}

// The table heading. It has no label for the pay step, and its widths are not
// the rows' widths, so the columns do not line up.
void ShowEmployeeInfoMSG()
{
    std::cout << "이름" << std::setw(13) << "주민 번호" << std::setw(8) << "부서"
              << std::setw(13) << "근무시간" << EndLine;
}

// ---- Commands --------------------------------------------------------------
// Each command reads its own answers afresh. Nothing typed is validated:
// duplicates, zeros, negative numbers and any text are accepted.

// Choice 1. The five prompts are nine bytes each, so the answers line up.
void AddEmployee()
{
    std::cout << "주민번호 ";
    const std::string idnum = ReadWord();
    std::cout << "부서     ";
    const std::string department = ReadWord();
    std::cout << "이름     ";
    const std::string name = ReadWord();
    std::cout << "호봉     ";
    const std::string payStep = ReadWord();
    std::cout << "근무시간 ";
    const std::string workTime = ReadWord();
    std::cout << EndLine;

    AddToList(std::make_unique<CID>(name.c_str(), ToInt(idnum), department.c_str(),
                                    ToInt(payStep), ToInt(workTime)));
}

// Choice 2.
void ListEmployees()
{
    ShowEmployeeInfoMSG();
    for (const auto& employee : dq)
        employee->ShowEmployeeInfo();
}

// Choice 3. Only the first record with the number is removed.
void RemoveEmployee()
{
    std::cout << "찾을 주민번호 ";
    const int idnum = ToInt(ReadWord());

    if (RemoveFirst(idnum))
        std::cout << "찾아서 삭제했습니다." << EndLine;
    std::cout << "검색완료." << EndLine;
}

// ---- main ------------------------------------------------------------------
// One pass per command: menu, choice, command, and an empty line. The run
// ends with choice 5 or when the input ends while the menu waits for a choice.

int main()
{
    SetUpConsole();

    for (;;) {
        ShowMenu();
        std::cout << "선택: ";
        const std::optional<int> choice = ReadChoice();
        std::cout << EndLine;

        if (!choice || *choice == 5)
            break;
        switch (*choice) {
        case 1: AddEmployee(); break;
        case 2: ListEmployees(); break;
        case 3: RemoveEmployee(); break;
        default: break;   // no such command; 4 is not on the menu
        }
        std::cout << EndLine;
    }

    ClearList();   // destroys every record, silently
    std::cout.flush();
    return 0;
}
