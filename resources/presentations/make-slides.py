#!/usr/bin/env python3
"""Draws the studio's slide decks: an overview and one deck per kind of
robot, three 1920 x 1080 slides each. The slides are written as drawing
lists (JSON) that slide-writer turns into slide-N.jpg with Qt's JPEG writer.
The first slide keeps the box (184, 127)-(437, 187) for the version stamp.
Usage: make-slides.py OUTPUT.json"""
import json
import sys

W, H = 1920, 1080
INK, PAPER = "#20312d", "#f4f6f1"

DECKS = [
    ("overview", "#2a6f97", "Kelvaris", "Студия для программирования учебных роботов", [
        ("Что умеет студия", [
            "Программы на C++, Python, NXC и EV3 BASIC или в блоках",
            "Модель робота на поле 2D с заданиями и судьёй",
            "Загрузка программ в настоящих роботов",
            "Схемы Arduino с моделью платы"]),
        ("Как начать", [
            "Выбери режим на главной странице",
            "Создай проект и робота",
            "F5 — поле, Ctrl+F5 — запуск, Shift+F5 — стоп",
            "Справка: меню «Помощь»"])]),
    ("lego", "#c8102e", "LEGO EV3, NXT и SPIKE", "Программы для кирпича и хаба", [
        ("Кирпич EV3", [
            "Моторы A–D, датчики S1–S4",
            "Экран 178 × 128 и шесть кнопок — прямо в студии",
            "Быстрая сборка в байт-код или полная для ARM",
            "Загрузка по USB или Bluetooth"]),
        ("NXT и SPIKE", [
            "NXT: NXC и компилятор NBC",
            "SPIKE: Python, LEGO API 3 или Pybricks",
            "Матрица 5 × 5 и кнопки хаба в модели",
            "Графики показаний во время запуска"])]),
    ("quelta", "#1d6fb8", "Контроллеры QUELTA", "T2, T3 и W2", [
        ("Программы", [
            "C и C++ для T2, Python для всех моделей",
            "Цветной экран контроллера в модели",
            "Ячейки памяти и обновление прошивки",
            "USB-диск, USB-порт или Bluetooth"]),
        ("На поле", [
            "Датчики линии, расстояния и цвета",
            "Соревновательные задания с судьёй",
            "Запуск нескольких роботов сразу",
            "Ускорение времени модели"])]),
    ("arduino", "#00878a", "Arduino", "Uno, Nano и Mega", [
        ("Схема", [
            "Макетная плата, провода и детали",
            "Модель цепи и микроконтроллера",
            "Осциллограф для сигналов",
            "Принципиальная схема в SVG и PDF"]),
        ("Скетч", [
            "Сборка и загрузка через arduino-cli",
            "Библиотеки и платы",
            "Монитор порта",
            "Робот на Arduino в модели"])]),
    ("water", "#0f7b8a", "Аквароботы", "Роботы на воде и под водой", [
        ("Задания", [
            "Поле с водной трассой",
            "Датчики глубины и расстояния",
            "Моторы-движители",
            "Судья считает время и баллы"]),
        ("Команда", [
            "Один проект — несколько роботов",
            "Общие поля и задания",
            "Отчёт о запуске",
            "Презентация результатов"])]),
    ("vex", "#7a3fa0", "VEX IQ", "Первое и второе поколение", [
        ("Мозг VEX IQ", [
            "Умные порты 1–12",
            "C++, Python и блоки",
            "Экран и кнопки мозга в модели",
            "Загрузка через vexcom"]),
        ("Датчики", [
            "Расстояние, оптический датчик, гироскоп",
            "Камера зрения в модели",
            "Привод из нескольких моторов",
            "Задания с судьёй"])]),
]


def title_slide(accent, title, subtitle):
    return {"background": PAPER, "items": [
        {"type": "rect", "x": 0, "y": 0, "w": W, "h": 320, "color": accent},
        # the version stamp's box: a calm band the stamp's gradient continues
        {"type": "rect", "x": 160, "y": 112, "w": 300, "h": 90, "r": 45, "color": "#ffffff", "alpha": 0.18},
        {"type": "text", "x": 160, "y": 420, "w": 1600, "h": 200, "size": 120, "bold": True, "color": INK, "text": title},
        {"type": "text", "x": 160, "y": 640, "w": 1600, "h": 100, "size": 56, "color": "#4d625b", "text": subtitle},
        {"type": "rect", "x": 160, "y": 800, "w": 240, "h": 16, "r": 8, "color": accent},
        {"type": "robot", "x": 1480, "y": 800, "size": 240, "color": accent},
    ]}


def list_slide(accent, heading, points):
    items = [
        {"type": "rect", "x": 0, "y": 0, "w": 40, "h": H, "color": accent},
        {"type": "text", "x": 160, "y": 110, "w": 1600, "h": 140, "size": 88, "bold": True, "color": INK, "text": heading},
    ]
    for i, point in enumerate(points):
        y = 330 + i * 160
        items.append({"type": "ellipse", "x": 170, "y": y + 28, "w": 44, "h": 44, "color": accent})
        items.append({"type": "text", "x": 260, "y": y, "w": 1500, "h": 100, "size": 54, "color": INK, "text": point})
    return {"background": PAPER, "items": items}


def main():
    decks = []
    for folder, accent, title, subtitle, pages in DECKS:
        slides = [title_slide(accent, title, subtitle)]
        slides += [list_slide(accent, heading, points) for heading, points in pages]
        decks.append({"folder": folder, "slides": slides})
    with open(sys.argv[1], "w", encoding="utf-8") as f:
        json.dump({"width": W, "height": H, "decks": decks}, f, ensure_ascii=False)


main()
