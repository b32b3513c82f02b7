@echo off
rem The "program" of the example: it greets whoever runs it.
echo Hello from the setupkit example!
pause
