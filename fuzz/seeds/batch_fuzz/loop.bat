@echo off
:a
goto a
