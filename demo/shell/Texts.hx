/** Every text the shell shows, in one place. */
class Texts {
	public static inline var APP_TITLE = "Велорикс";
	public static inline var APP_SUBTITLE = "Интерактивный курс для 8 класса";
	public static inline var EXIT = "Выход";

	public static inline var TAB_LOGIN = "Вход";
	public static inline var TAB_REGISTER = "Регистрация";

	public static inline var SURNAME = "Фамилия";
	public static inline var NAME = "Имя";
	public static inline var CLASS_LETTER = "Буква класса";
	public static inline var CLASS_LETTER_LOGIN = "Буква класса (учителю можно не указывать)";
	public static inline var PASSWORD = "Пароль";
	public static inline var PASSWORD_AGAIN = "Пароль ещё раз";
	public static inline var REMEMBER = "Запомнить меня на этом компьютере";
	public static inline var LOG_IN = "Войти";
	public static inline var REGISTER = "Зарегистрироваться";

	public static inline var SHORTCUT = "Ярлык личной папки на рабочем столе";

	public static inline var HELLO = "Здравствуйте,";
	public static inline var TEACHER = "Учётная запись учителя";
	public static inline var WELCOME_NOTE = "Вход выполнен. Пройдите тест, посмотрите материалы курса и свои результаты на вкладках выше.";
	public static inline var OTHER_USER = "Выйти из учётной записи";

	public static inline var TAB_PROFILE = "Профиль";
	public static inline var TAB_TEST = "Тест";
	public static inline var TAB_RESULTS = "Результаты";
	public static inline var TAB_MEDIA = "Материалы";
	public static inline var TAB_FILES = "Мои файлы";
	public static inline var TAB_USERS = "Ученики";

	public static inline var CHANGE_PASSWORD = "Смена пароля";
	public static inline var CURRENT_PASSWORD = "Текущий пароль";
	public static inline var NEW_PASSWORD = "Новый пароль";
	public static inline var NEW_PASSWORD_AGAIN = "Новый пароль ещё раз";
	public static inline var SET_PASSWORD = "Сменить пароль";

	public static inline var REFRESH = "Обновить";
	public static inline var FINISH_TEST = "Завершить тест";
	public static inline var RETAKE_TEST = "Пройти заново";
	public static inline var SAVE_REPORT = "Сохранить отчёт";
	public static inline var PRINT_REPORT = "Напечатать отчёт";
	public static inline var OPEN = "Открыть";
	public static inline var SAVE_ONE = "Сохранить в папку";
	public static inline var SAVE_ALL = "Сохранить все";
	public static inline var DELETE_USER = "Удалить";

	public static inline var COLUMN_TEST = "Тест";
	public static inline var COLUMN_LAST = "Последний";
	public static inline var COLUMN_BEST = "Лучший";
	public static inline var COLUMN_AVERAGE = "Средний";
	public static inline var COLUMN_ATTEMPTS = "Попыток";
	public static inline var COLUMN_NOTE = "Примечание";
	public static inline var COLUMN_OBJECT = "Материал";
	public static inline var COLUMN_TYPE = "Вид";
	public static inline var COLUMN_FILE = "Файл";
	public static inline var COLUMN_USER = "Пользователь";
	public static inline var COLUMN_CLASS = "Класс";
	public static inline var COLUMN_ID = "Номер";

	public static inline var NO_USERS = "Пока никто не зарегистрирован.";
	public static inline var NO_RESULTS = "Результатов пока нет: пройдите тест.";
	public static inline var NO_FILES = "В личной папке пока нет файлов.";
	public static inline var LOADING = "Запрашиваем…";
	public static inline var UNNAMED_FILE = "(файл без подписи)";
	public static inline var NO_TYPE = "—";
	public static inline var TEACHER_SHORT = "учитель";
	public static inline var MEDIA_HINT = "Материал откроется в окне ведущей программы. Копии сохраняются в личную папку: их видно на вкладке «Мои файлы».";

	public static inline var START_HINT = "Введите свои данные и нажмите «Войти». Впервые здесь? Откройте «Регистрация».";
	public static inline var REMEMBERED_HINT = "Подставлен последний вход. Проверьте данные и нажмите «Войти».";
	public static inline var NO_HOST = "Оболочка запущена без ведущей программы: ответы не придут.";
	public static inline var CHECKING = "Проверяем данные…";
	public static inline var REGISTERING = "Регистрируем…";
	public static inline var LOGGED_IN = "Вход выполнен.";
	public static inline var FILL_LOGIN = "Введите фамилию, имя и пароль.";
	public static inline var FILL_ALL = "Заполните все поля.";
	public static inline var BAD_NAME = "Имя и фамилия не могут содержать знаки / и \\ или состоять из точек.";
	public static inline var PASSWORDS_DIFFER = "Пароли не совпадают.";
	public static inline var WRONG_LOGIN = "Неверная фамилия, имя, буква класса или пароль.";
	public static inline var REGISTRATION_REFUSED = "Регистрация не выполнена: такой ученик уже зарегистрирован или произошла ошибка.";
	public static inline var NO_DATABASE = "База пользователей недоступна: вход и регистрация сейчас невозможны.";
	public static inline var NO_DATABASE_PASSWORD = "База пользователей недоступна: пароль не изменён.";
	public static inline var LOG_IN_FIRST = "Сначала войдите.";
	public static inline var WRONG_CURRENT_PASSWORD = "Текущий пароль введён неверно.";
	public static inline var FILL_NEW_PASSWORD = "Введите новый пароль.";
	public static inline var CHANGING_PASSWORD = "Меняем пароль…";
	public static inline var PASSWORD_CHANGED = "Пароль изменён.";
	public static inline var PASSWORD_NOT_CHANGED = "Пароль не изменён: вход с новым паролем не удался.";
	public static inline var ANSWER_ALL = "Ответьте на все вопросы.";
	public static inline var SENDING_RESULT = "Сохраняем результат…";
	public static inline var RESULT_STORED = "Результат теста сохранён.";
	public static inline var RESULT_REFUSED = "Результат теста не сохранён: ведущая программа сообщила об ошибке.";
	public static inline var REPORT_SENT = "Отчёт отправлен: ведущая программа сообщит в своём окне, удалось ли его сохранить.";
	public static inline var PRINT_SENT = "Отчёт отправлен на печать (на принтер по умолчанию).";
	public static inline var OPEN_SENT = "Открываем материал: он появится в отдельном окне, ошибку ведущая программа покажет сама.";
	public static inline var SAVE_SENT = "Сохраняем в личную папку: ведущая программа сообщит, удалось ли.";
	public static inline var CHOOSE_FIRST = "Сначала выберите строку в списке.";
	public static inline var NOT_SENDABLE = "Этот материал не может быть передан ведущей программе.";
	public static inline var USER_REMOVED = "Пользователь удалён.";
	public static inline var SELF_REMOVED = "Ваша учётная запись удалена.";
	public static inline var REMOVAL_REFUSED = "Пользователь не удалён: ведущая программа сообщила об ошибке.";
	public static inline var REMOVAL_FORBIDDEN = "Удалить другого пользователя может только учитель.";
	public static inline var LOGGED_OUT = "Вы вышли из учётной записи.";
	public static inline var DELETE_TITLE = "Удаление пользователя";
	public static inline var DELETE_YES = "Да, удалить";
	public static inline var UNREADABLE_REPLY = "Ведущая программа прислала непонятный ответ.";
	public static inline var REPLY_PREFIX = "Ответ: ";
	public static inline var COMMAND_PREFIX = "Команда: ";

	public static inline var CONFIRM_TITLE = "Завершение работы";
	public static inline var CONFIRM_TEXT = "Завершить работу с курсом?";
	public static inline var CONFIRM_YES = "Да, выйти";
	public static inline var CONFIRM_NO = "Отмена";

	public static function noDatabase(command:Command):String {
		return switch (command) {
			case GetUsersData: "База пользователей недоступна: список пользователей не получен.";
			case GetUserResults: "База пользователей недоступна: результаты не получены.";
			case AddTestResult: "База пользователей недоступна: результат теста не сохранён.";
			case DeleteUser: "База пользователей недоступна: пользователь не удалён.";
			default: NO_DATABASE;
		}
	}

	public static function reportOfSize(characters:Int):String {
		return "(отчёт, " + characters + " знаков)";
	}

	public static function userRemoved(surname:String, name:String):String {
		return "Пользователь " + surname + " " + name + " удалён.";
	}

	public static function deleteQuestion(surname:String, name:String):String {
		return "Удалить пользователя " + surname + " " + name + " вместе с его результатами и личной папкой?";
	}

	public static function score(right:Int, total:Int, score:Int):String {
		return "Верно " + right + " из " + total + ": " + score + " баллов из 100.";
	}

	public static function usersShown(count:Int):String {
		return "Зарегистрировано пользователей: " + count + ".";
	}

	public static function resultsShown(count:Int):String {
		return "Тестов с результатами: " + count + ".";
	}

	public static function filesShown(count:Int):String {
		return "Файлов в личной папке: " + count + ".";
	}

	public static function classOf(label:String):String {
		return "Класс " + label;
	}

	public static function registered(id:Int):String {
		return "Регистрация выполнена, ваш номер " + id + ".";
	}

	public static function registeredOther(surname:String, name:String, id:Int):String {
		return "Ученик " + surname + " " + name + " зарегистрирован под номером " + id + ".";
	}

	public static function registeredElsewhere(id:Int):String {
		return "Зарегистрирован пользователь под номером " + id + ".";
	}
}
