@echo off
rem Runs employees.exe on a console set to code page 949, the Korean code
rem page its text is written in, so that it shows right on a Windows that is
rem not Korean. The console gets its own code page back afterwards, and the
rem exit status is the program's.
setlocal
rem "Active code page: 437" (in the language of the Windows), perhaps with a dot
for /f "tokens=2 delims=:." %%p in ('chcp') do set /a previous=%%p
chcp 949 >nul
"%~dp0employees.exe" %*
set status=%errorlevel%
if defined previous chcp %previous% >nul
exit /b %status%
