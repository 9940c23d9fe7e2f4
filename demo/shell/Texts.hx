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

	public static inline var HELLO = "Здравствуйте,";
	public static inline var TEACHER = "Учётная запись учителя";
	public static inline var WELCOME_NOTE = "Вход выполнен. Это демонстрационная оболочка курса: разделы курса в ней пока не показаны.";
	public static inline var OTHER_USER = "Сменить пользователя";

	public static inline var START_HINT = "Введите свои данные и нажмите «Войти». Впервые здесь? Откройте «Регистрация».";
	public static inline var REMEMBERED_HINT = "Подставлен последний вход. Проверьте данные и нажмите «Войти».";
	public static inline var NO_HOST = "Оболочка запущена без ведущей программы: ответы не придут.";
	public static inline var CHECKING = "Проверяем данные…";
	public static inline var REGISTERING = "Регистрируем…";
	public static inline var LOGGED_IN = "Вход выполнен.";
	public static inline var FILL_LOGIN = "Введите фамилию, имя и пароль.";
	public static inline var FILL_ALL = "Заполните все поля.";
	public static inline var PASSWORDS_DIFFER = "Пароли не совпадают.";
	public static inline var WRONG_LOGIN = "Неверная фамилия, имя, буква класса или пароль.";
	public static inline var REGISTRATION_REFUSED = "Регистрация не выполнена: такой ученик уже зарегистрирован или произошла ошибка.";
	public static inline var NO_DATABASE = "База пользователей недоступна: вход и регистрация сейчас невозможны.";
	public static inline var UNREADABLE_REPLY = "Ведущая программа прислала непонятный ответ.";
	public static inline var REPLY_PREFIX = "Ответ: ";

	public static inline var CONFIRM_TITLE = "Завершение работы";
	public static inline var CONFIRM_TEXT = "Завершить работу с курсом?";
	public static inline var CONFIRM_YES = "Да, выйти";
	public static inline var CONFIRM_NO = "Отмена";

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
