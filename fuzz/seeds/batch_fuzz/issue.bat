@echo off
rem qUaGMiReZ issue 1: the intro, then the magazine itself.
echo on
intro
@echo off
reader
